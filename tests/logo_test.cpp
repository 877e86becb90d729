// The receipt logo: decoding, fitting, grey threshold, raster bytes, storage and limits.
#include "printing/logo.h"

#include <gtest/gtest.h>
#include <jpeglib.h>
#include <png.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>

#include "store/db.h"
#include "support/hex.h"
#include "support/temp_dir.h"

namespace wk {
namespace {

using Pixel = std::function<std::array<uint8_t, 4>(uint32_t x, uint32_t y)>;

std::array<uint8_t, 4> Grey(uint8_t v) { return {v, v, v, 255}; }

// A PNG (RGBA) whose pixels come from `pixel`.
std::string PngBytes(uint32_t width, uint32_t height, const Pixel& pixel) {
  std::vector<uint8_t> rgba;
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) {
      auto p = pixel(x, y);
      rgba.insert(rgba.end(), p.begin(), p.end());
    }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = width;
  image.height = height;
  image.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  EXPECT_TRUE(png_image_write_get_memory_size(image, size, 0, rgba.data(), 0, nullptr));
  std::string out(size, '\0');
  EXPECT_TRUE(png_image_write_to_memory(&image, out.data(), &size, 0, rgba.data(), 0, nullptr));
  out.resize(size);
  return out;
}

// A grey JPEG of the best quality.
std::string JpegBytes(uint32_t width, uint32_t height,
                      const std::function<uint8_t(uint32_t, uint32_t)>& grey) {
  jpeg_compress_struct info{};
  jpeg_error_mgr err{};
  info.err = jpeg_std_error(&err);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = width;
  info.image_height = height;
  info.input_components = 1;
  info.in_color_space = JCS_GRAYSCALE;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 100, TRUE);
  jpeg_start_compress(&info, TRUE);
  std::vector<uint8_t> row(width);
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) row[x] = grey(x, y);
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&info, &r, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::string out(reinterpret_cast<char*>(buffer), size);
  free(buffer);
  return out;
}

using test::Hex;

// Raster bytes of the stored logo, without the 11 leading and 4 trailing command bytes.
std::string RasterOf(const std::string& logo) { return logo.substr(11, logo.size() - 15); }

TEST(LogoFitTest, FitsInto384By240KeepingTheAspectRatio) {
  const struct {
    uint32_t w, h, fw, fh;
  } kCases[] = {
      {384, 240, 384, 240}, {768, 200, 384, 100}, {300, 480, 150, 240}, {1000, 1, 384, 1},
      {100, 50, 100, 50},   {1, 1000, 1, 240},    {385, 240, 384, 239}, {5000, 5000, 240, 240},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
    auto size = logo::FittedSize(c.w, c.h);
    EXPECT_EQ(size.width, c.fw);
    EXPECT_EQ(size.height, c.fh);
  }
}

TEST(LogoDecodeTest, GreyThresholdAndColours) {
  // One row of 10 pixels: the threshold, pure colours, and transparency.
  const std::array<uint8_t, 4> kRow[] = {
      Grey(159),           Grey(160), Grey(0), Grey(255), {255, 0, 0, 255},  // red: luma 54, prints
      {0, 255, 0, 255},     // green: luma 182, stays white
      {0, 0, 255, 255},     // blue: luma 18, prints
      {0, 0, 0, 0},         // transparent black: alpha is dropped, prints
      {255, 255, 255, 0},   // transparent white stays white
      {120, 200, 80, 128},  // luma 174 whatever the alpha
  };
  auto grey = logo::DecodeToGrey(PngBytes(10, 1, [&](uint32_t x, uint32_t) { return kRow[x]; }));
  ASSERT_TRUE(grey) << grey.error();
  ASSERT_EQ(grey->luma.size(), 10u);
  EXPECT_EQ(std::vector<int>(grey->luma.begin(), grey->luma.end()),
            (std::vector<int>{159, 160, 0, 255, 54, 182, 18, 0, 255, 174}));
  // Dots: 1 0 1 0 1 0 1 1 | 0 0
  EXPECT_EQ(Hex(logo::BuildRaster(*grey)), "1B 61 01 1D 76 30 00 02 00 01 00 AB 00 1B 61 00 0A");
}

TEST(LogoDecodeTest, ScalesWithLanczosAndKeepsHardEdges) {
  // Left half black, right half white: after halving, the edge stays near the middle.
  auto grey = logo::DecodeToGrey(
      PngBytes(768, 200, [](uint32_t x, uint32_t) { return Grey(x < 384 ? 0 : 255); }));
  ASSERT_TRUE(grey) << grey.error();
  EXPECT_EQ(grey->width, 384u);
  EXPECT_EQ(grey->height, 100u);
  for (uint32_t y : {0u, 50u, 99u}) {
    SCOPED_TRACE(y);
    const uint8_t* row = &grey->luma[y * 384];
    EXPECT_EQ(row[0], 0);
    EXPECT_EQ(row[188], 0);
    EXPECT_EQ(row[195], 255);
    EXPECT_EQ(row[383], 255);
    EXPECT_LT(row[191], 128);  // the Lanczos ringing stays within the byte range
    EXPECT_GT(row[192], 127);
  }
  // A uniform mid grey stays that grey after scaling (the weights sum to one).
  grey = logo::DecodeToGrey(PngBytes(1000, 10, [](uint32_t, uint32_t) { return Grey(100); }));
  ASSERT_TRUE(grey);
  EXPECT_EQ(grey->width, 384u);
  EXPECT_EQ(grey->height, 4u);
  for (uint8_t v : grey->luma) ASSERT_EQ(v, 100);
}

TEST(LogoDecodeTest, ReadsJpegByContent) {
  auto grey =
      logo::DecodeToGrey(JpegBytes(40, 20, [](uint32_t x, uint32_t) { return x < 16 ? 0 : 255; }));
  ASSERT_TRUE(grey) << grey.error();
  EXPECT_EQ(grey->width, 40u);
  EXPECT_EQ(grey->height, 20u);
  const std::string raster = RasterOf(logo::BuildRaster(*grey));
  ASSERT_EQ(raster.size(), 5u * 20u);
  for (size_t y = 0; y < 20; ++y) {
    SCOPED_TRACE(y);
    EXPECT_EQ(Hex(raster.substr(y * 5, 5)), "FF FF 00 00 00");
  }
}

TEST(LogoDecodeTest, RefusesWhatIsNoPngOrJpeg) {
  const std::string png = PngBytes(4, 4, [](uint32_t, uint32_t) { return Grey(0); });
  const std::string jpeg = JpegBytes(8, 8, [](uint32_t, uint32_t) { return 0; });
  const struct {
    const char* name;
    std::string bytes;
  } kCases[] = {
      {"text", "Hallo, ich bin kein Bild."},
      {"GIF", "GIF89a\x01\x00\x01\x00\x00\x00\x00;"},
      {"BMP", std::string("BM\x3A\x00\x00\x00", 6)},
      {"empty", ""},
      {"PNG cut short", png.substr(0, png.size() / 2)},
      {"PNG signature only", png.substr(0, 8)},
      {"JPEG start only", jpeg.substr(0, 4)},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    auto grey = logo::DecodeToGrey(c.bytes);
    ASSERT_FALSE(grey);
    EXPECT_EQ(grey.error(), "Kein lesbares Bild — bitte PNG oder JPEG wählen.");
  }
}

// The bytes of a PNG whose header declares a size, without image data.
uint32_t Crc32(std::string_view bytes) {
  uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char b : bytes) {
    crc ^= b;
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

std::string BigEndian(uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
          static_cast<char>(v)};
}

std::string PngHeaderOnly(uint32_t width, uint32_t height) {
  std::string ihdr =
      "IHDR" + BigEndian(width) + BigEndian(height) + std::string("\x08\x00\x00\x00\x00", 5);
  return std::string("\x89PNG\r\n\x1A\n", 8) + BigEndian(13) + ihdr + BigEndian(Crc32(ihdr));
}

// A small JPEG whose frame header is changed to declare another size.
std::string JpegDeclaring(uint32_t width, uint32_t height) {
  std::string jpeg = JpegBytes(16, 16, [](uint32_t, uint32_t) { return 0; });
  const size_t sof = jpeg.find("\xFF\xC0");
  EXPECT_NE(sof, std::string::npos);
  jpeg[sof + 5] = static_cast<char>(height >> 8);
  jpeg[sof + 6] = static_cast<char>(height);
  jpeg[sof + 7] = static_cast<char>(width >> 8);
  jpeg[sof + 8] = static_cast<char>(width);
  return jpeg;
}

TEST(LogoDecodeTest, RefusesMoreThan25MegapixelsBeforeDecoding) {
  for (const std::string& bytes : {PngHeaderOnly(5001, 5000), PngHeaderOnly(65535, 65535),
                                   JpegDeclaring(5001, 5000), JpegDeclaring(65500, 65500)}) {
    const auto start = std::chrono::steady_clock::now();
    auto grey = logo::DecodeToGrey(bytes);
    ASSERT_FALSE(grey);
    EXPECT_EQ(grey.error(), "Kein lesbares Bild — bitte PNG oder JPEG wählen.");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  }
  // 25 megapixels exactly are decoded: the JPEG's missing data reads as grey.
  auto grey = logo::DecodeToGrey(JpegDeclaring(5000, 5000));
  ASSERT_TRUE(grey) << grey.error();
  EXPECT_EQ(grey->width, 240u);
}

TEST(LogoBase64Test, EncodesAndDecodesStrictly) {
  EXPECT_EQ(logo::EncodeBase64(""), "");
  EXPECT_EQ(logo::EncodeBase64("f"), "Zg==");
  EXPECT_EQ(logo::EncodeBase64(std::string("\x1B\x61\x01\xFF", 4)), "G2EB/w==");
  const struct {
    const char* text;
    std::optional<std::string> bytes;
  } kCases[] = {
      {"Zm9vYmFy", "foobar"},
      {"Zg==", "f"},
      {"Zg", "f"},
      {"Zm8=", "fo"},
      {"Zm8", "fo"},
      {"Z=m=9=v", "foo"},  // every "=" is dropped wherever it stands
      {"G2EB/w==", std::string("\x1B\x61\x01\xFF", 4)},
      {"", ""},
      {"Zm9v\nYmFy", std::nullopt},
      {"Zm9v YmFy", std::nullopt},
      {"Zm9v-_", std::nullopt},
      {"Zm9vY", std::nullopt},  // a single character left makes no byte
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(logo::DecodeBase64(c.text), c.bytes);
  }
}

class LogoStoreTest : public test::RegisterTest {
 protected:
  void SetUp() override {
    RegisterTest::SetUp();
    db_ = Open();
  }
  std::string Write(const std::string& name, const std::string& bytes) {
    const std::string path = dir_.File(name);
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  sql::Db db_;
};

TEST_F(LogoStoreTest, StoresTheRasterAndLoadsItBack) {
  const std::string path = Write(
      "logo.png", PngBytes(100, 50, [](uint32_t x, uint32_t) { return Grey(x < 8 ? 0 : 255); }));
  auto size = logo::StoreLogo(db_, path);
  ASSERT_TRUE(size) << size.error();
  EXPECT_EQ(size->width, 100u);
  EXPECT_EQ(size->height, 50u);
  auto stored = logo::LoadLogo(db_);
  ASSERT_TRUE(stored);
  EXPECT_EQ(Hex(stored->substr(0, 11)), "1B 61 01 1D 76 30 00 0D 00 32 00");
  EXPECT_EQ(Hex(stored->substr(stored->size() - 4)), "1B 61 00 0A");
  const std::string raster = RasterOf(*stored);
  ASSERT_EQ(raster.size(), 13u * 50u);
  EXPECT_EQ(raster.substr(0, 13), std::string("\xFF") + std::string(12, '\0'));
  // The stored text is Base64 of exactly those bytes.
  EXPECT_EQ(db::MetaGet(db_, "logo_escpos"), logo::EncodeBase64(*stored));
}

TEST_F(LogoStoreTest, WhiteImageGivesAnEmptyLookingValidRaster) {
  ASSERT_TRUE(logo::StoreLogo(
      db_, Write("white.png", PngBytes(9, 2, [](uint32_t, uint32_t) { return Grey(255); }))));
  EXPECT_EQ(Hex(*logo::LoadLogo(db_)), "1B 61 01 1D 76 30 00 02 00 02 00 00 00 00 00 1B 61 00 0A");
}

TEST_F(LogoStoreTest, FileSizeLimit) {
  const std::string png = PngBytes(3, 3, [](uint32_t, uint32_t) { return Grey(0); });
  // Bytes after the image's end are ignored by the decoder; the size counts them.
  auto padded = [&](size_t size) { return png + std::string(size - png.size(), '\0'); };
  EXPECT_TRUE(logo::StoreLogo(db_, Write("exact.png", padded(5'000'000))));
  for (size_t size : {size_t{5'000'001}, size_t{12'000'000}}) {
    SCOPED_TRACE(size);
    auto r = logo::StoreLogo(db_, Write("big.png", padded(size)));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "Bild ist größer als 5 MB — bitte ein kleineres Logo wählen.");
  }
}

TEST_F(LogoStoreTest, RefusedFilesKeepTheStoredLogo) {
  ASSERT_TRUE(logo::StoreLogo(
      db_, Write("a.png", PngBytes(8, 1, [](uint32_t, uint32_t) { return Grey(0); }))));
  const auto before = db::MetaGet(db_, "logo_escpos");
  ASSERT_EQ(mkfifo(dir_.File("fifo").c_str(), 0600), 0);
  const struct {
    std::string path;
    std::string error;
  } kCases[] = {
      {Write("text.png", "kein Bild"), "Kein lesbares Bild — bitte PNG oder JPEG wählen."},
      {dir_.File("missing.png"), "Datei nicht lesbar: No such file or directory (os error 2)"},
      {dir_.File("fifo"), "Datei nicht lesbar: keine reguläre Datei"},  // never waits for a writer
      {dir_.path(), "Datei nicht lesbar: keine reguläre Datei"},
      {"/dev/zero", "Datei nicht lesbar: keine reguläre Datei"},
      {Write("huge.png", PngHeaderOnly(6000, 6000)),
       "Kein lesbares Bild — bitte PNG oder JPEG wählen."},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.path);
    auto r = logo::StoreLogo(db_, c.path);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), c.error);
    EXPECT_EQ(db::MetaGet(db_, "logo_escpos"), before);
  }
}

TEST_F(LogoStoreTest, DamagedStoredValueGivesNoLogo) {
  EXPECT_FALSE(logo::LoadLogo(db_));  // none stored
  const struct {
    const char* stored;
    std::optional<std::string> logo;
  } kCases[] = {
      {"G2EB/w==", std::string("\x1B\x61\x01\xFF", 4)},
      {"G2EB\n/w==", std::nullopt},
      {"G2EB/w==\r\n", std::nullopt},
      {"G2E*B/w", std::nullopt},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.stored);
    ASSERT_TRUE(db::MetaSet(db_, "logo_escpos", c.stored));
    EXPECT_EQ(logo::LoadLogo(db_), c.logo);
  }
}

TEST_F(LogoStoreTest, RemovingTwiceSucceeds) {
  ASSERT_TRUE(db::MetaSet(db_, "logo_escpos", "G2EB"));
  EXPECT_TRUE(logo::RemoveLogo(db_));
  EXPECT_TRUE(logo::RemoveLogo(db_));
  EXPECT_FALSE(db::MetaGet(db_, "logo_escpos"));
}

}  // namespace
}  // namespace wk
