// The receipt preview and the logo commands through a real wk-invoke process.
#include <gtest/gtest.h>
#include <png.h>

#include <fstream>

#include "base/json.h"
#include "store/settings.h"
#include "support/invoke.h"
#include "support/sale_fixture.h"

namespace wk {
namespace {

std::string Ok(const std::string& value_json) { return "{\"ok\":" + value_json + "}"; }
std::string Err(const std::string& text) { return "{\"err\":" + nlohmann::json(text).dump() + "}"; }
std::string Str(const std::string& text) { return nlohmann::json(text).dump(); }

class ReceiptInvokeTest : public test::SaleTest {
 protected:
  // A black PNG of the given size.
  std::string WritePng(const std::string& name, uint32_t width, uint32_t height) {
    std::vector<uint8_t> grey(static_cast<size_t>(width) * height, 0);
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = width;
    image.height = height;
    image.format = PNG_FORMAT_GRAY;
    const std::string path = dir_.File(name);
    EXPECT_TRUE(png_image_write_to_file(&image, path.c_str(), 0, grey.data(), 0, nullptr));
    return path;
  }
};

TEST_F(ReceiptInvokeTest, PreviewAnswersTheReceiptText) {
  AddItem("kaffee", "Kaffee", 250);
  Meta("venue_name", "Café");
  Meta("receipt_width", "58");
  auto sale = Book({{"kaffee", 2, {}, 1}}, Paid({Cash(500, 1000)}));
  ASSERT_TRUE(sale) << sale.error();
  Sql("UPDATE orders SET sold_at = '2026-03-05T14:07:09+00:00'");
  test::InvokeProcess wk(dir_.path());
  EXPECT_EQ(wk.Cmd("receipt_preview", R"({"orderUuid":")" + sale->client_uuid + R"("})"),
            Ok(Str("              CAFÉ\n"
                   "\n"
                   "Bon: KASSE-000001\n"
                   "                05.03.2026 14:07\n"
                   "Im Haus                         \n"
                   "--------------------------------\n"
                   "2 x Kaffee                5,00 B\n"
                   "      à 2,50\n"
                   "--------------------------------\n"
                   "SUMME                   5,00 EUR\n"
                   "--------------------------------\n"
                   "Bar                         5,00\n"
                   "Gegeben                    10,00\n"
                   "Rückgeld                    5,00\n"
                   "--------------------------------\n"
                   "St Satz   Netto  Steuer   Brutto\n"
                   "B   19%    4,20    0,80     5,00\n"
                   "--------------------------------\n"
                   " Vielen Dank für Ihren Besuch!\n"
                   "           Wenu Kasse\n"
                   "\n"
                   " !! KEIN STEUERLICHER BELEG !!\n"
                   " TSE nicht aktiv - Testbetrieb\n")));
  EXPECT_EQ(wk.Cmd("receipt_preview", R"({"orderUuid":"nope"})"), Err("Bon nicht gefunden."));
  EXPECT_EQ(
      wk.Cmd("receipt_preview"),
      Err("invalid args `orderUuid` for command `receipt_preview`: command receipt_preview missing "
          "required key orderUuid"));
  EXPECT_EQ(wk.Finish(), 0);
}

TEST_F(ReceiptInvokeTest, SetAndRemoveLogo) {
  test::InvokeProcess wk(dir_.path());
  const std::string big = WritePng("logo.png", 768, 240);
  EXPECT_EQ(
      wk.Cmd("set_logo", R"({"path":)" + Str(big) + "}"),
      Ok(Str("Logo übernommen (384×120 Punkte) — wird schwarz-weiß über dem Bon-Kopf gedruckt.")));
  EXPECT_TRUE(db::MetaGet(db_, "logo_escpos"));
  std::ofstream(dir_.File("notes.png")) << "kein Bild";
  EXPECT_EQ(wk.Cmd("set_logo", R"({"path":)" + Str(dir_.File("notes.png")) + "}"),
            Err("Kein lesbares Bild — bitte PNG oder JPEG wählen."));
  EXPECT_EQ(wk.Cmd("set_logo", R"({"path":7})"),
            Err("invalid args `path` for command `set_logo`: invalid type: integer `7`, expected a "
                "string"));
  EXPECT_EQ(wk.Cmd("remove_logo"), Ok("null"));
  EXPECT_EQ(wk.Cmd("remove_logo"), Ok("null"));
  EXPECT_FALSE(db::MetaGet(db_, "logo_escpos"));
  EXPECT_EQ(wk.Finish(), 0);
}

}  // namespace
}  // namespace wk
