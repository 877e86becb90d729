// The receipt logo: decoding, fitting, grey threshold, raster bytes, storage and limits.
#include "printing/logo.h"

#include <gtest/gtest.h>
#include <jpeglib.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <optional>

#include "store/settings.h"
#include "support/hex.h"
#include "support/png.h"
#include "support/temp_dir.h"

namespace wk {
namespace {

using test::Grey;
using test::PngBytes;

// A JPEG of the best quality in `space`, `components` bytes a pixel, whose rows `fill`
// writes; `adjust` may change the settings before compressing.
std::string WriteJpeg(uint32_t width, uint32_t height, int components, J_COLOR_SPACE space,
                      const std::function<void(uint32_t y, uint8_t* row)>& fill,
                      const std::function<void(jpeg_compress_struct&)>& adjust = {}) {
  jpeg_compress_struct info{};
  jpeg_error_mgr err{};
  // The error manager has to be in place before jpeg_create_compress, which may already report
  // through it. The standard one ends the process on a fatal error, so no return codes are checked
  // below.
  info.err = jpeg_std_error(&err);
  jpeg_create_compress(&info);
  // Given a null buffer and size zero, jpeg_mem_dest makes libjpeg allocate the output with malloc
  // and enlarge it as needed. The caller owns the result, hence the free at the end.
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = width;
  info.image_height = height;
  info.input_components = components;
  info.in_color_space = space;
  // Reads in_color_space and input_components, so both are set before it.
  jpeg_set_defaults(&info);
  // Runs after the defaults, which would otherwise overwrite its changes: for CMYK they switch the
  // Adobe marker on, and CmykJpegBytes needs to switch it off. The quality is set afterwards, so a
  // change to that would not last.
  if (adjust) adjust(info);
  jpeg_set_quality(&info, 100, TRUE);
  jpeg_start_compress(&info, TRUE);
  std::vector<uint8_t> row(static_cast<size_t>(width) * components);
  for (uint32_t y = 0; y < height; ++y) {
    // One row buffer is reused for the whole image, so "fill" must write every byte of it; a byte
    // left out would keep the value of the row above.
    fill(y, row.data());
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&info, &r, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  // Buffer and size hold their final values only once jpeg_finish_compress has run.
  // jpeg_destroy_compress leaves this memory alone, so it can still be copied here and is then
  // freed by hand.
  std::string out(reinterpret_cast<char*>(buffer), size);
  free(buffer);
  return out;
}

// A grey JPEG of the best quality.
std::string JpegBytes(uint32_t width, uint32_t height,
                      const std::function<uint8_t(uint32_t, uint32_t)>& grey) {
  return WriteJpeg(width, height, 1, JCS_GRAYSCALE, [&](uint32_t y, uint8_t* row) {
    for (uint32_t x = 0; x < width; ++x) row[x] = grey(x, y);
  });
}

using test::Hex;

// Raster bytes of the stored logo, without the 11 leading and 4 trailing command bytes.
std::string RasterOf(const std::string& logo) { return logo.substr(11, logo.size() - 15); }

// The smaller of 384/w and 240/h is the scale, and a scale above one is not applied: 100x50 keeps
// its size. Sides round to the nearest dot, so 385x240 gives 240 * 384 / 385 = 239.4 and thus 239,
// while 1000x1 would give 0.384 and is held at one dot.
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

// The expected lumas fit the weights 0.2126, 0.7152 and 0.0722: for 120, 200, 80 that is 25.5 +
// 143.0 + 5.8 = 174. Ten dots need two bytes a row, the leftmost dot in the highest bit, so
// 10101011 becomes AB and the last two dots, with six padding bits, become 00. The raster header
// carries that width in bytes and the height, low byte first: 02 00 and 01 00.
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

// Halving moves the edge from column 384 to 192. Columns 188 and 195 have their centres three and
// a half dots away from it and must already be pure black and white; 191 and 192 touch the edge
// and only have to fall on the right side of the middle.
TEST(LogoDecodeTest, ScalesWithLanczosAndKeepsHardEdges) {
  // Left half black, right half white: after halving, the edge stays near the middle.
  auto grey = logo::DecodeToGrey(
      PngBytes(768, 200, [](uint32_t x, uint32_t) { return Grey(x < 384 ? 0 : 255); }));
  ASSERT_TRUE(grey) << grey.error();
  EXPECT_EQ(grey->width, 384u);
  EXPECT_EQ(grey->height, 100u);
  for (uint32_t y : {0u, 50u, 99u}) {
    SCOPED_TRACE(y);
    // The luma plane is stored row after row with one byte a pixel and no padding, so row y starts
    // at y * width.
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
  // 10 rows * 384 / 1000 = 3.84, rounded to 4.
  EXPECT_EQ(grey->height, 4u);
  // ASSERT rather than EXPECT, so that a wrong grey stops at its first pixel instead of reporting
  // up to 1536 of them.
  for (uint8_t v : grey->luma) ASSERT_EQ(v, 100);
}

// DecodeToGrey receives bytes without a file name, so the format has to be told from the content.
// The edge at column 16 falls on a border of the 8-pixel JPEG blocks; each block is flat, and the
// compression cannot blur the edge. 40 dots make 5 bytes a row, the first 16 of them black: FF FF
// 00 00 00.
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

// A PNG written sample by sample: `samples` holds every channel of every pixel, row after
// row, at the given depth (4, 8 or 16 bits); `gamma` adds a gAMA mark.
std::string RawPng(uint32_t width, uint32_t height, int depth, int color_type,
                   const std::vector<uint16_t>& samples, std::optional<double> gamma = {},
                   bool interlaced = false) {
  // Without error callbacks or a setjmp, a libpng error ends the process, so what RawPng returns
  // is a finished file.
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  std::string out;
  // libpng hands "out" back to the callback through png_get_io_ptr, since a lambda passed as a C
  // function pointer cannot capture it. The empty flush function is needed: given null, libpng
  // installs its own, which takes the same pointer for a FILE.
  png_set_write_fn(
      png, &out,
      [](png_structp p, png_bytep data, png_size_t n) {
        static_cast<std::string*>(png_get_io_ptr(p))->append(reinterpret_cast<char*>(data), n);
      },
      [](png_structp) {});
  png_set_IHDR(png, info, width, height, depth, color_type,
               interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  // Must come before png_write_info, which writes the chunks that stand ahead of the image data.
  if (gamma) png_set_gAMA(png, info, *gamma);
  png_write_info(png, info);
  // The channel count follows from the number of samples: six samples for 2x1 pixels make three
  // channels. It has to agree with color_type, because libpng reads as many bytes from a row as
  // the header implies.
  const size_t channels = samples.size() / (static_cast<size_t>(width) * height);
  std::vector<std::vector<uint8_t>> rows(height);
  // Rows are packed as PNG stores them: 16-bit samples high byte first, 4-bit samples two to a
  // byte with the left one in the high half. The samples 8 and 15 become 80, then 8F. A row starts
  // a fresh byte, so an odd number of 4-bit samples leaves the last low half zero.
  for (uint32_t y = 0; y < height; ++y) {
    for (size_t i = 0; i < width * channels; ++i) {
      const uint16_t v = samples[y * width * channels + i];
      if (depth == 16) {
        rows[y].push_back(static_cast<uint8_t>(v >> 8));
        rows[y].push_back(static_cast<uint8_t>(v));
      } else if (depth == 8) {
        rows[y].push_back(static_cast<uint8_t>(v));
      } else if (i % 2 == 0) {
        rows[y].push_back(static_cast<uint8_t>(v << 4));
      } else {
        rows[y].back() |= static_cast<uint8_t>(v);
      }
    }
  }
  std::vector<png_bytep> pointers;
  // Taken only after the rows are full, because push_back may move a row's bytes and leave an
  // earlier pointer dangling.
  for (auto& r : rows) pointers.push_back(r.data());
  // png_write_image goes through the seven Adam7 passes by itself when the header asks for
  // interlacing; writing row by row would leave the passes to the caller.
  png_write_image(png, pointers.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

// Scaling to 8 bits maps full range to full range: 0x8080 is 128 * 257 and gives 128, 0x2828 gives
// 40, and the 4-bit sample 8 gives 8 * 17 = 136. Alpha changes nothing, whether it is 0 or 0x1234.
TEST(LogoDecodeTest, ReadsEveryPngsSamplesAsStoredWhateverTheirDepthAndGammaMark) {
  // Mid grey 128 in every form prints as a dot (159 and darker); read as linear light
  // it would turn about 186 and vanish.
  const struct {
    const char* name;
    std::string png;
    std::vector<int> luma;
  } kCases[] = {
      {"8-bit grey", RawPng(2, 1, 8, PNG_COLOR_TYPE_GRAY, {128, 40}), {128, 40}},
      {"16-bit grey", RawPng(2, 1, 16, PNG_COLOR_TYPE_GRAY, {0x8080, 0x2828}), {128, 40}},
      {"16-bit grey marked linear", RawPng(1, 1, 16, PNG_COLOR_TYPE_GRAY, {0x8080}, 1.0), {128}},
      {"8-bit grey marked linear", RawPng(1, 1, 8, PNG_COLOR_TYPE_GRAY, {128}, 1.0), {128}},
      {"16-bit grey with alpha", RawPng(1, 1, 16, PNG_COLOR_TYPE_GRAY_ALPHA, {0x8080, 0}), {128}},
      {"16-bit colour",
       RawPng(2, 1, 16, PNG_COLOR_TYPE_RGB, {0x8080, 0x8080, 0x8080, 0xFFFF, 0, 0}),
       {128, 54}},
      {"16-bit colour with alpha",
       RawPng(1, 1, 16, PNG_COLOR_TYPE_RGB_ALPHA, {0x8080, 0x8080, 0x8080, 0x1234}),
       {128}},
      {"4-bit grey", RawPng(2, 1, 4, PNG_COLOR_TYPE_GRAY, {8, 15}), {136, 255}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    auto grey = logo::DecodeToGrey(c.png);
    ASSERT_TRUE(grey) << grey.error();
    EXPECT_EQ(std::vector<int>(grey->luma.begin(), grey->luma.end()), c.luma);
  }

  // An interlaced file gives the same pixels as its plain twin.
  std::vector<uint16_t> ramp;
  // The largest sample is 62 * 1000 = 62000, which still fits 16 bits. At 9x7 pixels none of the
  // seven interlace passes is empty; that takes at least 5 columns and 5 rows.
  for (uint16_t i = 0; i < 9 * 7; ++i) ramp.push_back(static_cast<uint16_t>(i * 1000));
  auto plain = logo::DecodeToGrey(RawPng(9, 7, 16, PNG_COLOR_TYPE_GRAY, ramp));
  auto interlaced = logo::DecodeToGrey(RawPng(9, 7, 16, PNG_COLOR_TYPE_GRAY, ramp, {}, true));
  ASSERT_TRUE(plain && interlaced);
  EXPECT_EQ(plain->luma, interlaced->luma);
  // 1000 * 255 / 65535 = 3.89, so the expected 4 asks for rounding; keeping just the high byte
  // would give 3.
  EXPECT_EQ(plain->luma[1], 4);  // 1000 of 65535
}

// A CMYK JPEG from the inks of each column; with Adobe's marker the values are stored
// inverted, as the programs that write the marker do.
std::string CmykJpegBytes(uint32_t width, uint32_t height,
                          const std::function<std::array<uint8_t, 4>(uint32_t)>& inks, bool adobe) {
  // libjpeg stores CMYK samples without converting them, so the bytes written by the row function
  // are the ones the decoder meets. Full ink, 255, is stored as 0 with the marker and as 255
  // without it.
  return WriteJpeg(
      width, height, 4, JCS_CMYK,
      [&](uint32_t, uint8_t* row) {
        for (uint32_t x = 0; x < width; ++x) {
          auto ink = inks(x);
          for (size_t k = 0; k < 4; ++k) row[x * 4 + k] = adobe ? 255 - ink[k] : ink[k];
        }
      },
      [&](jpeg_compress_struct& info) { info.write_Adobe_marker = adobe ? TRUE : FALSE; });
}

// Each of red, green and blue is 255 less its ink, scaled by what black leaves. For dark yellow, K
// 102 leaves 153 of 255, so RGB is 153 153 0 and the grey 153 * (0.2126 + 0.7152) = 142. Both ways
// of storing the inks must lead to the same greys.
TEST(LogoDecodeTest, ConvertsCmykJpegToGrey) {
  // One 8-pixel block per ink mix, C M Y K, and its grey through RGB.
  const struct {
    std::array<uint8_t, 4> inks;
    int luma;
  } kBlocks[] = {
      {{0, 0, 0, 0}, 255},      // paper
      {{0, 0, 0, 128}, 127},    // half black: prints
      {{0, 0, 0, 255}, 0},      // full black
      {{255, 0, 0, 0}, 201},    // cyan: RGB 0 255 255
      {{0, 255, 255, 0}, 54},   // red: RGB 255 0 0
      {{0, 0, 255, 102}, 142},  // dark yellow: RGB 153 153 0
  };
  const uint32_t n = std::size(kBlocks);
  for (bool adobe : {true, false}) {
    SCOPED_TRACE(adobe ? "Adobe marker" : "plain");
    auto grey = logo::DecodeToGrey(CmykJpegBytes(
        8 * n, 8, [&](uint32_t x) { return kBlocks[x / 8].inks; }, adobe));
    ASSERT_TRUE(grey) << grey.error();
    ASSERT_EQ(grey->width, 8 * n);
    for (uint32_t b = 0; b < n; ++b) {
      SCOPED_TRACE(b);
      // Samples row 4 and column 4 of block b, away from the block borders: for b = 2 that is 4 *
      // 48 + 20 = 212. The index counts on an unscaled width of 48, which the assertion above
      // secures. The tolerance of 2 covers JPEG rounding.
      EXPECT_NEAR(grey->luma[4 * 8 * n + b * 8 + 4], kBlocks[b].luma, 2);
    }
  }
}

// One message answers for foreign formats, empty input and files that begin correctly but stop too
// early. The damaged samples are cut from images that are whole before the cut, so the missing
// part is the sole reason for the refusal.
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
  // Read as unsigned char because a negative char, such as 0x89 from a PNG signature, would be
  // sign-extended and disturb the upper 24 bits of the sum.
  for (unsigned char b : bytes) {
    crc ^= b;
    // The bracket 0 - (crc & 1) is all ones when the bit shifted out is 1 and zero otherwise, so
    // the polynomial is applied exactly for those bits without a branch.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

std::string BigEndian(uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
          static_cast<char>(v)};
}

std::string PngHeaderOnly(uint32_t width, uint32_t height) {
  // The header chunk's data is 4 + 4 + 5 = 13 bytes. Its last five are depth 8, grey, and three
  // zeros, which is why the string needs an explicit length. The checksum covers the type and the
  // data but not the length; it has to be right, or the file would be refused for damage and not
  // for its size.
  std::string ihdr =
      "IHDR" + BigEndian(width) + BigEndian(height) + std::string("\x08\x00\x00\x00\x00", 5);
  return std::string("\x89PNG\r\n\x1A\n", 8) + BigEndian(13) + ihdr + BigEndian(Crc32(ihdr));
}

// A small JPEG whose frame header is changed to declare another size.
std::string JpegDeclaring(uint32_t width, uint32_t height) {
  std::string jpeg = JpegBytes(16, 16, [](uint32_t, uint32_t) { return 0; });
  // FF C0 opens the baseline frame header. After it come two length bytes and the precision, then
  // the height at offset 5 and the width at offset 7, high byte first: a width of 5001 is written
  // as 13 89. The compressed data stays that of a 16x16 image.
  const size_t sof = jpeg.find("\xFF\xC0");
  EXPECT_NE(sof, std::string::npos);
  jpeg[sof + 5] = static_cast<char>(height >> 8);
  jpeg[sof + 6] = static_cast<char>(height);
  jpeg[sof + 7] = static_cast<char>(width >> 8);
  jpeg[sof + 8] = static_cast<char>(width);
  return jpeg;
}

// 5001 * 5000 is 25,005,000 and so one column over the limit. The JPEG stops at 65500 because
// libjpeg itself takes no larger side. The two-second bound shows that the declared size alone
// decides.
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

// The four bytes 1B 61 01 FF show both halves of the coding: the first three become G2EB, and the
// lone FF leaves 111111 and 110000, which is "/w", plus two "=". Decoding accepts missing padding
// but neither white space nor the URL alphabet.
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
    // The override hides the base class's set-up, which therefore has to be called by hand before
    // the database is opened.
    RegisterTest::SetUp();
    db_ = Open();
  }
  std::string Write(const std::string& name, const std::string& bytes) {
    const std::string path = dir_.File(name);
    // The temporary stream is closed at the end of this statement, so the file is complete on disk
    // before its path is returned.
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
  // 100 dots need 13 bytes a row, 0D 00 with the low byte first, and the 50 rows are 32 00. The
  // spare four bits of the 13th byte stay zero.
  EXPECT_EQ(Hex(stored->substr(0, 11)), "1B 61 01 1D 76 30 00 0D 00 32 00");
  EXPECT_EQ(Hex(stored->substr(stored->size() - 4)), "1B 61 00 0A");
  const std::string raster = RasterOf(*stored);
  ASSERT_EQ(raster.size(), 13u * 50u);
  EXPECT_EQ(raster.substr(0, 13), std::string("\xFF") + std::string(12, '\0'));
  // The stored text is Base64 of exactly those bytes.
  EXPECT_EQ(db::MetaGet(db_, "logo_escpos"), logo::EncodeBase64(*stored));
}

// 9 dots take two bytes a row, and two rows make four zero bytes; the commands around them are the
// same as for a logo with dots.
TEST_F(LogoStoreTest, WhiteImageGivesAnEmptyLookingValidRaster) {
  ASSERT_TRUE(logo::StoreLogo(
      db_, Write("white.png", PngBytes(9, 2, [](uint32_t, uint32_t) { return Grey(255); }))));
  EXPECT_EQ(Hex(*logo::LoadLogo(db_)), "1B 61 01 1D 76 30 00 02 00 02 00 00 00 00 00 1B 61 00 0A");
}

// The limit is 5,000,000 bytes, not 5 * 1024 * 1024, and a file of exactly that size passes.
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
  // Opening a FIFO for reading normally blocks until a writer appears. The test has none, so a
  // plain open would hang here instead of failing.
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

// A damaged text is treated like a missing one: LoadLogo gives no value and no error. It checks
// the encoding alone, since the first case comes back although its four bytes are no complete
// raster. Line breaks count as damage, even at the end.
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

// The second call finds no entry and still succeeds: removal promises that the logo is gone, not
// that there was one.
TEST_F(LogoStoreTest, RemovingTwiceSucceeds) {
  ASSERT_TRUE(db::MetaSet(db_, "logo_escpos", "G2EB"));
  EXPECT_TRUE(logo::RemoveLogo(db_));
  EXPECT_TRUE(logo::RemoveLogo(db_));
  EXPECT_FALSE(db::MetaGet(db_, "logo_escpos"));
}

}  // namespace
}  // namespace wk
