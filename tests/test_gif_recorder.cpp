// The GIF recorder on small pictures, decoded again with giflib: delays that add up, frames
// that store only what changed, colour changes, canvas sizes, and files written safely.
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <random>

#include "kit/gif_lzw.h"
#include "kit/gif_recorder.h"
#include "kit/output_file.h"
#include "pc/clock.h"

namespace {

namespace fs = std::filesystem;

pc::Picture picture(int w, int h, std::uint8_t fill = 0) {
  pc::Picture p;
  p.width = w;
  p.height = h;
  p.indices.assign(static_cast<std::size_t>(w) * h, fill);
  for (int i = 0; i < 16; ++i) {
    p.colours[i] = {static_cast<std::uint8_t>(i * 16), static_cast<std::uint8_t>(255 - i * 16), 7};
  }
  p.border = {1, 2, 3};
  return p;
}

struct Frame {
  int delay, left, top, width, height, transparent;
  bool localColours;
  int firstPixel;
};

struct Decoded {
  int width = 0, height = 0;
  int aspect = 0;  // the screen descriptor's pixel aspect byte
  std::vector<Frame> frames;
  bool loops = false;
};

Decoded decode(const fs::path& path) {
  int error = 0;
  GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
  EXPECT_NE(gif, nullptr);
  Decoded out;
  if (gif == nullptr) return out;
  EXPECT_EQ(DGifSlurp(gif), GIF_OK);
  out.width = gif->SWidth;
  out.height = gif->SHeight;
  out.aspect = gif->AspectByte;
  for (int i = 0; i < gif->ImageCount; ++i) {
    const SavedImage& image = gif->SavedImages[i];
    GraphicsControlBlock control{};
    DGifSavedExtensionToGCB(gif, i, &control);
    out.frames.push_back({control.DelayTime, image.ImageDesc.Left, image.ImageDesc.Top,
                          image.ImageDesc.Width, image.ImageDesc.Height, control.TransparentColor,
                          image.ImageDesc.ColorMap != nullptr, image.RasterBits[0]});
    for (int e = 0; e < image.ExtensionBlockCount; ++e) {
      const ExtensionBlock& block = image.ExtensionBlocks[e];
      if (block.Function == APPLICATION_EXT_FUNC_CODE && block.ByteCount == 11 &&
          std::equal(block.Bytes, block.Bytes + 11, "NETSCAPE2.0")) {
        out.loops = e + 1 < image.ExtensionBlockCount &&
                    image.ExtensionBlocks[e + 1].Bytes[1] == 0 &&
                    image.ExtensionBlocks[e + 1].Bytes[2] == 0;
      }
    }
  }
  DGifCloseFile(gif, &error);
  return out;
}

int totalDelay(const Decoded& d) {
  return std::accumulate(d.frames.begin(), d.frames.end(), 0,
                         [](int sum, const Frame& f) { return sum + f.delay; });
}

class GifRecorderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("gif_recorder_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path file() const { return dir_ / "out.gif"; }
  std::size_t filesInDir() const {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir_), {}));
  }
  fs::path dir_;
};

TEST_F(GifRecorderTest, DelaysCarryTheirRemaindersSoTheTotalIsExact) {
  // One change per PC tick (5.49 hundredths): delays of 5 and 6, adding up to the rounded end.
  pc::GifRecorder recorder(file().string());
  pc::Picture p = picture(8, 4);
  const double tick = pc::kSecondsPerTick;
  for (int t = 0; t < 1000; ++t) {
    p.indices[t % p.indices.size()] ^= 1;
    recorder.show(p, t * tick);
  }
  ASSERT_EQ(recorder.finish(1000 * tick), "");
  Decoded d = decode(file());
  ASSERT_EQ(d.frames.size(), 1000u);
  EXPECT_EQ(totalDelay(d), 5493);  // 1000 ticks are 54.925 s
  for (const Frame& f : d.frames) EXPECT_TRUE(f.delay == 5 || f.delay == 6) << f.delay;
  EXPECT_TRUE(d.loops);
  EXPECT_EQ(filesInDir(), 1u);  // no temporary file left
}

TEST_F(GifRecorderTest, OnlyVisibleChangesMakeFramesAndOnlyTheirRectangleIsStored) {
  pc::GifRecorder recorder(file().string());
  pc::Picture p = picture(20, 10);
  recorder.show(p, 0);
  recorder.show(p, 0.5);  // the same picture: no frame
  p.colours[9] = {1, 1, 1};
  recorder.show(p, 0.6);  // a colour no pixel shows: no frame
  p.indices[3 * 20 + 4] = 5;
  p.indices[6 * 20 + 11] = 5;
  recorder.show(p, 1.0);
  p.colours[5] = {200, 0, 0};  // recolours the two pixels: a frame with its own colours
  recorder.show(p, 1.5);
  ASSERT_EQ(recorder.finish(2.0), "");
  Decoded d = decode(file());
  ASSERT_EQ(d.frames.size(), 3u);
  EXPECT_EQ(d.width, 20);
  EXPECT_EQ(d.height, 10);
  EXPECT_EQ(d.frames[0].delay, 100);
  EXPECT_EQ(d.frames[0].width, 20);
  EXPECT_FALSE(d.frames[0].localColours);
  for (int i : {1, 2}) {
    EXPECT_EQ(d.frames[i].delay, 50);
    EXPECT_EQ(d.frames[i].left, 4);
    EXPECT_EQ(d.frames[i].top, 3);
    EXPECT_EQ(d.frames[i].width, 8);
    EXPECT_EQ(d.frames[i].height, 4);
    EXPECT_EQ(d.frames[i].transparent, 16);
  }
  EXPECT_TRUE(d.frames[2].localColours);
}

TEST_F(GifRecorderTest, RecolouredFramesBetweenPlainOnesKeepNoColourTables) {
  // A frame with its own colours, then one without, many times over: each colour table goes
  // once its frame is written (the leak check of the sanitized build sees any kept).
  pc::GifRecorder recorder(file().string());
  pc::Picture p = picture(8, 4, 5);
  const pc::Picture plain = p;
  for (int t = 0; t < 400; ++t) {
    if (t % 2 == 1) {
      p.colours[5] = {static_cast<std::uint8_t>(t), 0, 0};
      recorder.show(p, t * 0.05);
    } else {
      recorder.show(plain, t * 0.05);
    }
  }
  ASSERT_EQ(recorder.finish(20), "");
  Decoded d = decode(file());
  ASSERT_EQ(d.frames.size(), 400u);
  for (std::size_t i = 0; i < d.frames.size(); ++i) {
    EXPECT_EQ(d.frames[i].localColours, i % 2 == 1) << i;
  }
}

TEST_F(GifRecorderTest, PicturesShownTooBrieflyGiveTheirTimeToTheNext) {
  pc::GifRecorder recorder(file().string());
  recorder.show(picture(4, 4, 0), 0);
  recorder.show(picture(4, 4, 1), 0.10);
  recorder.show(picture(4, 4, 2), 0.11);  // the picture before it lasted one hundredth
  recorder.show(picture(4, 4, 3), 0.30);  // at the end: shown for no time, no frame
  ASSERT_EQ(recorder.finish(0.30), "");
  Decoded d = decode(file());
  ASSERT_EQ(d.frames.size(), 2u);
  EXPECT_EQ(d.frames[0].delay, 10);
  EXPECT_EQ(d.frames[1].delay, 20);
  EXPECT_EQ(d.frames[1].firstPixel, 2);
}

TEST_F(GifRecorderTest, LongStillsAreSplitAndTheCanvasFitsTheLargestPicture) {
  // 640x400 for 20 minutes, then 640x480: the canvas is 640x480, the first picture centred.
  pc::GifRecorder recorder(file().string());
  recorder.show(picture(640, 400, 1), 0);
  recorder.show(picture(640, 480, 2), 1200);
  ASSERT_EQ(recorder.finish(1201), "");
  Decoded d = decode(file());
  EXPECT_EQ(d.width, 640);
  EXPECT_EQ(d.height, 480);
  EXPECT_EQ(d.aspect, 49) << "square pixels: (49 + 15) / 64";
  ASSERT_EQ(d.frames.size(), 3u);
  EXPECT_EQ(d.frames[0].top, 40);
  EXPECT_EQ(d.frames[0].delay, 65535);
  EXPECT_EQ(d.frames[1].width, 1);  // carries the rest of the time, changes nothing
  EXPECT_EQ(d.frames[1].delay, 120000 - 65535);
  EXPECT_EQ(d.frames[2].top, 0);
  EXPECT_EQ(d.frames[2].height, 480);
  EXPECT_EQ(totalDelay(d), 120100);
}

// A 256-colour picture: its colours take the table's slots but the transparent one and the
// border's; beyond them a colour shows as the nearest one kept.
TEST_F(GifRecorderTest, TwoHundredFiftySixColoursKeepTheirLookInTheFrames) {
  pc::Picture p = picture(64, 4);
  p.colourCount = 256;
  for (int i = 0; i < 256; ++i) {
    p.colours[i] = {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i), 9};
    p.indices[i] = static_cast<std::uint8_t>(i);
  }
  pc::GifRecorder recorder(file().string());
  recorder.show(p, 0);
  std::reverse(p.indices.begin(), p.indices.end());  // every pixel changes
  recorder.show(p, 0.5);
  ASSERT_EQ(recorder.finish(1.0), "");

  int error = 0;
  GifFileType* gif = DGifOpenFileName(file().c_str(), &error);
  ASSERT_NE(gif, nullptr);
  ASSERT_EQ(DGifSlurp(gif), GIF_OK);
  ASSERT_EQ(gif->ImageCount, 2);
  for (int frame = 0; frame < 2; ++frame) {
    const SavedImage& image = gif->SavedImages[frame];
    const ColorMapObject* map =
        image.ImageDesc.ColorMap != nullptr ? image.ImageDesc.ColorMap : gif->SColorMap;
    ASSERT_EQ(map->ColorCount, 256);
    ASSERT_EQ(image.ImageDesc.Width * image.ImageDesc.Height, 256);
    int exact = 0;
    for (int i = 0; i < 256; ++i) {
      const int index = frame == 0 ? i : 255 - i;
      const GifColorType shown = map->Colors[image.RasterBits[i]];
      EXPECT_NE(image.RasterBits[i], 16);
      EXPECT_NE(image.RasterBits[i], 17);
      EXPECT_LE(std::abs(shown.Red - index), 2) << i;
      EXPECT_EQ(shown.Blue, 9);
      exact += shown.Red == index && shown.Green == 255 - index;
    }
    EXPECT_EQ(exact, 254);  // two colours more than the table holds
  }
  DGifCloseFile(gif, &error);
}

TEST_F(GifRecorderTest, ASmallerPictureIsEnlargedByTheWholeFactorThatFits) {
  // A 320x200 picture with changing indices 0..14 in 8x8 squares, so that a shift or a wrong
  // factor shows; the larger picture before it is all 15, so that every pixel changes.
  pc::Picture small = picture(320, 200);
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      small.indices[static_cast<std::size_t>(y) * 320 + x] =
          static_cast<std::uint8_t>((x / 8 + y / 8 * 3) % 15);
    }
  }
  struct Case {
    int canvasW, canvasH;  // the first, larger picture
    int factor;
  } cases[] = {{640, 400, 2}, {640, 480, 2}, {960, 600, 3}, {400, 300, 1}, {700, 399, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.canvasW) + "x" + std::to_string(c.canvasH));
    {
      pc::GifRecorder recorder(file().string());
      recorder.show(picture(c.canvasW, c.canvasH, 15), 0);
      recorder.show(small, 1);
      ASSERT_EQ(recorder.finish(2), "");
    }
    int error = 0;
    GifFileType* gif = DGifOpenFileName(file().c_str(), &error);
    ASSERT_NE(gif, nullptr);
    ASSERT_EQ(DGifSlurp(gif), GIF_OK);
    EXPECT_EQ(gif->SWidth, c.canvasW);
    EXPECT_EQ(gif->SHeight, c.canvasH);
    ASSERT_EQ(gif->ImageCount, 2);
    // The second frame covers the whole canvas, every pixel as shown.
    const SavedImage& image = gif->SavedImages[1];
    ASSERT_EQ(image.ImageDesc.Width, c.canvasW);
    ASSERT_EQ(image.ImageDesc.Height, c.canvasH);
    const int left = (c.canvasW - 320 * c.factor) / 2, top = (c.canvasH - 200 * c.factor) / 2;
    int wrong = 0;
    for (int y = 0; y < c.canvasH; ++y) {
      for (int x = 0; x < c.canvasW; ++x) {
        const int sx = (x - left) / c.factor, sy = (y - top) / c.factor;
        const bool inside = x >= left && y >= top && sx < 320 && sy < 200;
        const int expected = inside ? small.indices[static_cast<std::size_t>(sy) * 320 + sx] : 17;
        wrong += image.RasterBits[static_cast<std::size_t>(y) * c.canvasW + x] != expected;
      }
    }
    EXPECT_EQ(wrong, 0);
    DGifCloseFile(gif, &error);
  }
}

TEST_F(GifRecorderTest, ALastPictureShownForNoTimeDoesNotWidenTheCanvas) {
  // promo's 320x200 screen, then the text screen it ends on, at the end; a picture that came
  // too briefly before the text screen is the last frame when the text screen appeared only
  // after the end, though in the same slot of two hundredths.
  struct Shown {
    int width;
    std::uint8_t fill;
    double at;
  };
  struct Case {
    const char* what;
    std::vector<Shown> shown;
    double end;
    int width;
    std::vector<std::pair<int, int>> frames;  // delay, first pixel
  } cases[] = {
      {"at the end", {{320, 1, 0}, {640, 2, 3}}, 3, 320, {{300, 1}}},
      {"after the end, in the last picture's slot",
       {{320, 1, 0}, {320, 3, 3}, {640, 2, 3.012}},
       3.008,
       320,
       {{300, 1}, {1, 3}}},
      {"in the same hundredth as the last picture",
       {{320, 1, 0}, {320, 3, 3}, {640, 2, 3.003}},
       3.008,
       640,
       {{300, 1}, {1, 2}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    pc::GifRecorder recorder(file().string());
    for (const Shown& s : c.shown) recorder.show(picture(s.width, s.width * 5 / 8, s.fill), s.at);
    ASSERT_EQ(recorder.finish(c.end), "");
    Decoded d = decode(file());
    EXPECT_EQ(d.width, c.width);
    EXPECT_EQ(d.height, c.width * 5 / 8);
    EXPECT_EQ(d.aspect, 38) << "5:6 pixels, 320x200 at 4:3: (38 + 15) / 64";
    ASSERT_EQ(d.frames.size(), c.frames.size());
    for (std::size_t i = 0; i < c.frames.size(); ++i) {
      EXPECT_EQ(d.frames[i].delay, c.frames[i].first) << "frame " << i;
      EXPECT_EQ(d.frames[i].firstPixel, c.frames[i].second) << "frame " << i;
    }
    if (c.width == 320) {
      EXPECT_EQ(d.frames[0].left, 0);
      EXPECT_EQ(d.frames[0].top, 0);
    }
  }
}

TEST_F(GifRecorderTest, AnExistingFileStaysUntilTheRecordingIsComplete) {
  // With an unnamed temporary file and with a named one, as filesystems without unnamed files
  // get: nothing but the old file is seen beside it while the recording is made.
  for (const bool unnamed : {true, false}) {
    pc::useUnnamedOutputFiles(unnamed);
    { std::ofstream(file()) << "old"; }
    {
      pc::GifRecorder recorder(file().string());
      recorder.show(picture(4, 4), 0);
      recorder.show(picture(4, 4, 1), 1);
      EXPECT_EQ(filesInDir(), unnamed ? 1u : 2u);  // the named one is the recording being made
      // Destroyed without finish(): the run never completed the recording.
    }
    EXPECT_EQ(filesInDir(), 1u) << unnamed;
    std::ifstream in(file());
    std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(text, "old") << unnamed;
    EXPECT_THROW(pc::GifRecorder((dir_ / "missing" / "x.gif").string()), std::runtime_error);
    {
      pc::GifRecorder recorder(file().string());
      recorder.show(picture(4, 4, 2), 0);
      ASSERT_EQ(recorder.finish(1), "");
    }
    EXPECT_EQ(filesInDir(), 1u) << unnamed;
    EXPECT_EQ(decode(file()).frames.size(), 1u) << unnamed;
  }
  pc::useUnnamedOutputFiles(true);
}

TEST_F(GifRecorderTest, AKilledRecordingLeavesNothingOrIsClearedAtTheNextOne) {
  // A recording killed outright: an unnamed file leaves nothing; a named one stays until the
  // next output of the same target removes it. Files of a live process, of another target or
  // of another pattern stay.
  const std::string keep[] = {
      "." + file().filename().string() + "." + std::to_string(::getpid()) + "-0-1.tmp",
      ".other.gif.999999999-0-1.tmp",
      "." + file().filename().string() + ".12x-0-1.tmp",
  };
  for (const std::string& name : keep) std::ofstream(dir_ / name) << "x";
  for (const bool unnamed : {true, false}) {
    pc::useUnnamedOutputFiles(unnamed);
    const pid_t child = fork();
    if (child == 0) {
      pc::GifRecorder recorder(file().string());
      recorder.show(picture(64, 64, 1), 0);
      recorder.show(picture(64, 64, 2), 1);
      ::kill(::getpid(), SIGKILL);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(filesInDir(), std::size(keep) + (unnamed ? 0 : 1)) << unnamed;
    {
      pc::GifRecorder next(file().string());
      EXPECT_EQ(filesInDir(), std::size(keep) + (unnamed ? 0 : 1)) << unnamed;  // its own file
    }
    EXPECT_EQ(filesInDir(), std::size(keep)) << unnamed;
    for (const std::string& name : keep) EXPECT_TRUE(fs::exists(dir_ / name)) << name;
  }
  pc::useUnnamedOutputFiles(true);
}

}  // namespace

namespace {

// One image of w x h `pixels` written by giflib into memory, compressed by giflib itself or by
// pc::GifLzw and handed over as blocks.
std::string gifWithImage(int bits, int w, int h, const std::vector<std::uint8_t>& pixels,
                         bool ownEncoder) {
  std::string out;
  int error = 0;
  GifFileType* gif = EGifOpen(
      &out,
      [](GifFileType* g, const GifByteType* data, int length) {
        static_cast<std::string*>(g->UserData)->append(reinterpret_cast<const char*>(data), length);
        return length;
      },
      &error);
  EXPECT_NE(gif, nullptr);
  std::vector<GifColorType> table(std::size_t{1} << bits);
  ColorMapObject* map = GifMakeMapObject(1 << bits, table.data());
  EXPECT_NE(EGifPutScreenDesc(gif, w, h, 8, 0, map), GIF_ERROR);
  EXPECT_NE(EGifPutImageDesc(gif, 0, 0, w, h, false, nullptr), GIF_ERROR);
  if (ownEncoder) {
    pc::GifLzw lzw;
    lzw.start(bits, 16);
    for (int y = 0; y < h; ++y) lzw.put(&pixels[static_cast<std::size_t>(y) * w], w);
    const std::vector<std::uint8_t>& blocks = lzw.finish();
    for (std::size_t at = 0; at < blocks.size(); at += blocks[at] + 1u)
      EXPECT_NE(EGifPutCodeNext(gif, &blocks[at]), GIF_ERROR);
    EXPECT_NE(EGifPutCodeNext(gif, nullptr), GIF_ERROR);
  } else {
    std::vector<GifPixelType> line(static_cast<std::size_t>(w));
    for (int y = 0; y < h; ++y) {
      std::copy_n(&pixels[static_cast<std::size_t>(y) * w], w, line.begin());
      EXPECT_NE(EGifPutLine(gif, line.data(), w), GIF_ERROR);
    }
  }
  EGifCloseFile(gif, &error);
  GifFreeMapObject(map);
  return out;
}

// The encoder gives giflib's bytes: random pixels that fill the string table again and again,
// long runs of the run value (also as whole rows), runs of other values, one pixel.
TEST(GifLzw, GivesTheBytesGiflibGives) {
  std::mt19937 random(3);
  struct Case {
    int bits, w, h;
    int runEvery;  // a run of the run value every this many pixels; 0: none
    int values;    // pixel values drawn from 0..values-1
  };
  const Case cases[] = {
      {5, 640, 400, 0, 18}, {5, 640, 400, 97, 18},  {5, 640, 400, 5000, 3},
      {5, 320, 200, 1, 2},  {8, 300, 300, 40, 256}, {5, 1, 1, 0, 18},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(c.w) * c.h);
    for (std::size_t i = 0; i < pixels.size();) {
      if (c.runEvery > 0 && random() % c.runEvery == 0) {
        const std::size_t length = std::min<std::size_t>(random() % 3000, pixels.size() - i);
        std::fill_n(pixels.begin() + static_cast<std::ptrdiff_t>(i), length, 16);
        i += length;
      } else {
        pixels[i++] = static_cast<std::uint8_t>(random() % c.values);
      }
    }
    EXPECT_TRUE(gifWithImage(c.bits, c.w, c.h, pixels, true) ==
                gifWithImage(c.bits, c.w, c.h, pixels, false))
        << c.bits << " bits, " << c.w << "x" << c.h << ", runs every " << c.runEvery;
  }
}

}  // namespace
