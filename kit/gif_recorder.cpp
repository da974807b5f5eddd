#include "kit/gif_recorder.h"

#include <gif_lib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "kit/escaped.h"

namespace pc {

namespace {

constexpr int kTransparent = 16;  // an unchanged pixel of a frame
constexpr int kBorder = 17;       // the surround of a picture smaller than the canvas
constexpr int kTableSize = 32;    // colour tables come in powers of two
constexpr int kMinDelay = 2;      // hundredths; viewers show shorter frames for far longer
constexpr std::int64_t kMaxDelay = 65535;

int tableSize(bool full) {
  return full ? 256 : kTableSize;
}

// The pixels of a 256-colour picture as slots of a GIF colour table that keeps 16 and 17 for
// the transparent pixel and the border: each colour the pixels use gets a slot, in the order of
// the indices that show it; beyond the 254 slots, a colour takes the nearest slot's.
void compactColours(const Picture& picture, std::vector<std::uint8_t>& indices,
                    std::array<std::array<std::uint8_t, 3>, 256>& colours) {
  const std::size_t size = static_cast<std::size_t>(picture.width) * picture.height;
  std::array<bool, 256> used{};
  for (std::size_t i = 0; i < size && i < picture.indices.size(); ++i)
    used[picture.indices[i]] = true;
  std::array<std::uint8_t, 256> slot{};
  int next = 0;
  for (int i = 0; i < 256; ++i) {
    if (!used[i]) continue;
    const auto& rgb = picture.colours[i];
    int found = -1;
    for (int k = 0; k < next && found < 0; ++k)
      if (k != kTransparent && k != kBorder && colours[k] == rgb) found = k;
    if (found < 0 && next < 256) {
      found = next++;
      colours[found] = rgb;
      if (next == kTransparent) next = kBorder + 1;
    } else if (found < 0) {
      long best = -1;
      for (int k = 0; k < 256; ++k) {
        if (k == kTransparent || k == kBorder) continue;
        long d = 0;
        for (int c = 0; c < 3; ++c) d += (rgb[c] - colours[k][c]) * (rgb[c] - colours[k][c]);
        if (best < 0 || d < best) best = d, found = k;
      }
    }
    slot[i] = static_cast<std::uint8_t>(found);
  }
  indices.resize(size);
  for (std::size_t i = 0; i < size; ++i)
    indices[i] = i < picture.indices.size() ? slot[picture.indices[i]] : 0;
}

std::int64_t hundredths(double seconds) {
  return std::llround(seconds * 100.0);
}

// The screen descriptor's pixel aspect: a pixel's width over its height on a PC monitor's 4:3
// face, stored as (byte + 15) / 64.
std::uint8_t aspectByte(int canvasW, int canvasH) {
  const PixelShape shape = pixelShape(canvasW, canvasH);
  const long byte = std::lround(64.0 * shape.width / shape.height) - 15;
  return static_cast<std::uint8_t>(std::clamp(byte, 1L, 255L));
}

}  // namespace

// giflib hands over its output in blocks of at most 255 bytes; they go to the file in larger
// pieces.
int gifWrite(GifFileType* gif, const std::uint8_t* data, int length) {
  auto* self = static_cast<GifRecorder*>(gif->UserData);
  self->buffer_.insert(self->buffer_.end(), data, data + length);
  self->bytes_ += static_cast<std::uint64_t>(length);
  if (self->buffer_.size() >= 65536 && !self->flush()) return 0;
  return length;
}

bool GifRecorder::flush() {
  if (!buffer_.empty() && !file_->write(buffer_.data(), buffer_.size())) writeFailed_ = true;
  buffer_.clear();
  return !writeFailed_;
}

GifRecorder::GifRecorder(std::string path)
    : path_(std::move(path)), file_(std::make_unique<OutputFile>(path_)) {
  std::string error;
  if (path_ == kStandardOutputName) {
    throw std::runtime_error("cannot write a recording to standard output; name a file");
  }
  if (!file_->open(error)) throw std::runtime_error(error);
}

GifRecorder::~GifRecorder() {
  // Without finish() the temporary file goes with file_.
  if (gif_ != nullptr) EGifCloseFile(gif_, nullptr);
}

void GifRecorder::fail(const std::string& why) {
  if (error_.empty()) error_ = why;
}

// After a giflib call failed: a failed write says why itself at commit; giflib's own reason
// otherwise.
void GifRecorder::failedGif(int code) {
  fail(writeFailed_ ? "write" : GifErrorString(code));
}

void GifRecorder::place(const Picture& picture, Canvas& out) {
  canvasW_ = std::max(canvasW_, picture.width);
  canvasH_ = std::max(canvasH_, picture.height);
  out.width = canvasW_;
  out.height = canvasH_;
  out.colours = {};
  out.full = picture.colourCount > 16;
  std::vector<std::uint8_t> slots;
  if (out.full) {
    compactColours(picture, slots, out.colours);
  } else {
    for (int i = 0; i < 16; ++i) out.colours[i] = picture.colours[i];
  }
  out.colours[kBorder] = picture.border;
  const std::vector<std::uint8_t>& pixels = out.full ? slots : picture.indices;
  const std::size_t size = static_cast<std::size_t>(canvasW_) * canvasH_;
  const std::size_t pictureSize = static_cast<std::size_t>(picture.width) * picture.height;
  if (picture.width == canvasW_ && picture.height == canvasH_ && pixels.size() >= pictureSize) {
    out.indices.assign(pixels.begin(), pixels.begin() + pictureSize);
    return;
  }
  out.indices.assign(size, kBorder);
  // A smaller picture is enlarged by the largest whole factor that fits the canvas (promo's
  // 320x200 screen twice over after the 640x400 text screen), in the middle of the border.
  const int factor = std::max(1, std::min(canvasW_ / picture.width, canvasH_ / picture.height));
  const int left = (canvasW_ - picture.width * factor) / 2;
  const int top = (canvasH_ - picture.height * factor) / 2;
  for (int y = 0; y < picture.height; ++y) {
    const std::size_t from = static_cast<std::size_t>(y) * picture.width;
    if (from + picture.width > pixels.size()) break;
    const auto source = pixels.begin() + static_cast<std::ptrdiff_t>(from);
    const auto row = [&](int r) {
      return out.indices.begin() +
             static_cast<std::ptrdiff_t>(static_cast<std::size_t>(top + y * factor + r) * canvasW_ +
                                         static_cast<std::size_t>(left));
    };
    if (factor == 1) {
      std::copy_n(source, picture.width, row(0));
      continue;
    }
    auto to = row(0);
    for (int x = 0; x < picture.width; ++x, to += factor) std::fill_n(to, factor, source[x]);
    for (int r = 1; r < factor; ++r) {
      std::copy_n(row(0), static_cast<std::ptrdiff_t>(picture.width) * factor, row(r));
    }
  }
}

Rect GifRecorder::changed(const Canvas& before, const Canvas& after) {
  if (before.width != after.width || before.height != after.height) {
    return {0, 0, after.width, after.height};
  }
  // A pixel changes when its index does, or the colour its index shows.
  std::array<bool, 256> recoloured{};
  bool anyRecoloured = false;
  for (int i = 0; i < 256; ++i) {
    recoloured[i] = i != kTransparent && before.colours[i] != after.colours[i];
    anyRecoloured = anyRecoloured || recoloured[i];
  }
  const int w = after.width;
  int top = -1, bottom = -1, left = w, right = -1;
  for (int y = 0; y < after.height; ++y) {
    const std::uint8_t* a = before.indices.data() + static_cast<std::size_t>(y) * w;
    const std::uint8_t* b = after.indices.data() + static_cast<std::size_t>(y) * w;
    int first = -1, last = -1;
    if (!anyRecoloured) {
      if (std::memcmp(a, b, static_cast<std::size_t>(w)) == 0) continue;
      first = static_cast<int>(std::mismatch(a, a + w, b).first - a);
      last = w - 1;
      while (a[last] == b[last]) --last;
    } else {
      for (int x = 0; x < w; ++x) {
        if (a[x] != b[x] || recoloured[b[x]]) {
          if (first < 0) first = x;
          last = x;
        }
      }
      if (first < 0) continue;
    }
    if (top < 0) top = y;
    bottom = y;
    left = std::min(left, first);
    right = std::max(right, last);
  }
  if (top < 0) return {};
  return {left, top, right - left + 1, bottom - top + 1};
}

void GifRecorder::show(const Picture& picture, double seconds) {
  if (finished_ || !error_.empty()) return;
  if (picture.width <= 0 || picture.height <= 0) return;
  place(picture, next_);
  if (hasPending_ && changed(pending_, next_).w == 0) return;  // nothing a viewer would see
  const std::int64_t at = std::max(hundredths(seconds), hasPending_ ? pendingStart_ : 0);
  if (hasPending_ && at - pendingStart_ >= kMinDelay) {
    writePending(at - pendingStart_);
    pendingStart_ = at;
    hasReplaced_ = false;
  } else if (!hasPending_) {
    pendingStart_ = at;
  } else if (at > pendingAt_) {
    // The pending picture was shown too briefly: this one takes over its time. The one it
    // replaces is kept, for an end that comes before this one appeared.
    std::swap(replaced_, pending_);
    hasReplaced_ = true;
  }
  // (A picture of the same hundredth as the pending one simply replaces it.)
  std::swap(pending_, next_);
  pendingAt_ = at;
  hasPending_ = true;
}

void GifRecorder::start(const Canvas& first) {
  int error = 0;
  gif_ = EGifOpen(this, gifWrite, &error);
  if (gif_ == nullptr) {
    failedGif(error);
    return;
  }
  EGifSetGifVersion(gif_, true);
  globalColours_ = first.colours;
  globalFull_ = first.full;
  GifColorType table[256]{};
  for (int i = 0; i < tableSize(first.full); ++i)
    table[i] = {first.colours[i][0], first.colours[i][1], first.colours[i][2]};
  ColorMapObject* map = GifMakeMapObject(tableSize(first.full), table);
  const bool ok =
      map != nullptr && EGifPutScreenDesc(gif_, first.width, first.height, 8, 0, map) != GIF_ERROR;
  GifFreeMapObject(map);
  // The application extension that makes viewers loop forever (a loop count of 0).
  static const GifByteType kNetscape[] = "NETSCAPE2.0";
  static const GifByteType kLoop[] = {1, 0, 0};
  if (!ok || EGifPutExtensionLeader(gif_, APPLICATION_EXT_FUNC_CODE) == GIF_ERROR ||
      EGifPutExtensionBlock(gif_, 11, kNetscape) == GIF_ERROR ||
      EGifPutExtensionBlock(gif_, 3, kLoop) == GIF_ERROR ||
      EGifPutExtensionTrailer(gif_) == GIF_ERROR) {
    failedGif(gif_->Error);
  }
}

void GifRecorder::writePending(std::int64_t delay) {
  if (!error_.empty()) return;
  if (!hasWritten_) start(pending_);
  if (!error_.empty()) return;
  Rect rect = changed(written_, pending_);
  const std::int64_t first = std::min(delay, kMaxDelay);
  if (rect.w == 0) {
    writeFrame(pending_, {0, 0, 1, 1}, static_cast<int>(first), true);
  } else {
    writeFrame(pending_, rect, static_cast<int>(first), false);
  }
  // Longer than a GIF delay can say: frames that change nothing carry the rest.
  for (std::int64_t left = delay - first; left > 0 && error_.empty();) {
    const std::int64_t part = std::min(left, kMaxDelay);
    writeFrame(pending_, {0, 0, 1, 1}, static_cast<int>(part), true);
    left -= part;
  }
  // written_ now shows the frame; the caller refills pending_.
  std::swap(written_, pending_);
  hasWritten_ = true;
}

void GifRecorder::writeFrame(const Canvas& canvas, Rect rect, int delay, bool transparentOnly) {
  const bool sameSize = written_.width == canvas.width && written_.height == canvas.height;
  GraphicsControlBlock control{};
  control.DisposalMode = DISPOSE_DO_NOT;
  control.UserInputFlag = false;
  control.DelayTime = delay;
  control.TransparentColor = sameSize || transparentOnly ? kTransparent : NO_TRANSPARENT_COLOR;
  GifByteType extension[4];
  EGifGCBToExtension(&control, extension);
  if (EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, 4, extension) == GIF_ERROR) {
    failedGif(gif_->Error);
    return;
  }

  ColorMapObject* local = nullptr;
  if (!transparentOnly && (canvas.colours != globalColours_ || canvas.full != globalFull_)) {
    GifColorType table[256]{};
    for (int i = 0; i < tableSize(canvas.full); ++i) {
      table[i] = {canvas.colours[i][0], canvas.colours[i][1], canvas.colours[i][2]};
    }
    local = GifMakeMapObject(tableSize(canvas.full), table);
  }
  placements_.push_back(
      {bytes_, static_cast<std::uint16_t>(rect.x), static_cast<std::uint16_t>(rect.y),
       static_cast<std::uint16_t>(canvas.width), static_cast<std::uint16_t>(canvas.height)});
  // giflib keeps a copy of the last frame's colour table and forgets it, unfreed, when a frame
  // comes without one: it goes here instead.
  if (local == nullptr && gif_->Image.ColorMap != nullptr) {
    GifFreeMapObject(gif_->Image.ColorMap);
    gif_->Image.ColorMap = nullptr;
  }
  const bool ok = EGifPutImageDesc(gif_, rect.x, rect.y, rect.w, rect.h, false, local) != GIF_ERROR;
  GifFreeMapObject(local);
  if (!ok) {
    failedGif(gif_->Error);
    return;
  }
  // The pixels through the encoder of gif_lzw.h, handed to giflib as compressed blocks:
  // unchanged pixels are transparent, a row of them one run.
  // The code size giflib wrote for the image: that of its colour table.
  const ColorMapObject* table = gif_->Image.ColorMap ? gif_->Image.ColorMap : gif_->SColorMap;
  lzw_.start(table ? table->BitsPerPixel : 8, kTransparent);
  const bool sameColours = canvas.colours == written_.colours;
  line_.resize(static_cast<std::size_t>(rect.w));
  for (int y = rect.y; y < rect.y + rect.h; ++y) {
    const std::size_t row = static_cast<std::size_t>(y) * canvas.width;
    const std::uint8_t* now = canvas.indices.data() + row + rect.x;
    const std::uint8_t* was = sameSize ? written_.indices.data() + row + rect.x : nullptr;
    if (transparentOnly || (was != nullptr && sameColours &&
                            std::memcmp(now, was, static_cast<std::size_t>(rect.w)) == 0)) {
      lzw_.putRun(static_cast<std::size_t>(rect.w));
    } else if (was == nullptr) {
      lzw_.put(now, static_cast<std::size_t>(rect.w));
    } else if (sameColours) {
      for (int x = 0; x < rect.w; ++x) line_[x] = now[x] == was[x] ? kTransparent : now[x];
      lzw_.put(line_.data(), line_.size());
    } else {
      for (int x = 0; x < rect.w; ++x) {
        const bool same = now[x] == was[x] && canvas.colours[now[x]] == written_.colours[was[x]];
        line_[x] = same ? kTransparent : now[x];
      }
      lzw_.put(line_.data(), line_.size());
    }
  }
  const std::vector<std::uint8_t>& blocks = lzw_.finish();
  for (std::size_t at = 0; at < blocks.size(); at += blocks[at] + 1u) {
    if (EGifPutCodeNext(gif_, &blocks[at]) == GIF_ERROR) {
      failedGif(gif_->Error);
      return;
    }
  }
  if (EGifPutCodeNext(gif_, nullptr) == GIF_ERROR) failedGif(gif_->Error);
}

std::string GifRecorder::finish(double seconds) {
  if (std::string error = complete(seconds); !error.empty()) return error;
  return commit();
}

std::string GifRecorder::complete(double seconds) {
  if (finished_) return "cannot write " + escaped(path_) + ": the recording is already finished";
  finished_ = true;
  const std::int64_t end = hundredths(seconds);
  if (hasPending_) {
    // A picture that appeared at the end or after it was not seen: the one it took the place
    // of was shown until the end. (That one appeared in an earlier hundredth, at the slot's
    // start, as a slot spans two.)
    if (hasReplaced_ && pendingAt_ >= end) std::swap(pending_, replaced_);
    const std::int64_t delay = end - pendingStart_;
    // A last picture that was not shown at all is no frame, unless it is the only one.
    if (delay > 0 || !hasWritten_) writePending(std::max<std::int64_t>(delay, 0));
  }
  if (!hasWritten_ && error_.empty()) {
    // Nothing was shown: one black pixel, so that the file is still a picture.
    Picture blank;
    blank.width = blank.height = 1;
    blank.indices = {0};
    place(blank, pending_);
    writePending(0);
  }
  if (gif_ != nullptr) {
    int code = 0;
    if (EGifCloseFile(gif_, &code) == GIF_ERROR) failedGif(code);
    gif_ = nullptr;
  }
  if (!flush()) fail("write");
  if (error_.empty()) {
    // The canvas is known only now: the largest one a frame was written on (a last picture
    // that was no frame does not widen it), and where the frames written on a smaller canvas
    // sit on it.
    int canvasW = 0, canvasH = 0;
    for (const Placement& p : placements_) {
      canvasW = std::max<int>(canvasW, p.width);
      canvasH = std::max<int>(canvasH, p.height);
    }
    auto put16 = [&](std::uint64_t offset, int value) {
      const std::uint8_t bytes[2] = {static_cast<std::uint8_t>(value & 255),
                                     static_cast<std::uint8_t>(value >> 8)};
      file_->writeAt(offset, bytes, 2);
    };
    put16(6, canvasW);
    put16(8, canvasH);
    const std::uint8_t aspect = aspectByte(canvasW, canvasH);
    file_->writeAt(12, &aspect, 1);
    for (const Placement& p : placements_) {
      if (p.width == canvasW && p.height == canvasH) continue;
      put16(p.offset + 1, p.left + (canvasW - p.width) / 2);
      put16(p.offset + 3, p.top + (canvasH - p.height) / 2);
    }
  }
  if (!error_.empty() && !writeFailed_) {
    file_.reset();  // removes the temporary file
    completeError_ = "cannot write " + escaped(path_) + ": " + error_;
  }
  // A failed write is reported by commit() with its reason.
  return completeError_;
}

std::string GifRecorder::commit() {
  if (!finished_ || committed_ || !file_) return completeError_;
  committed_ = true;
  std::string error;
  if (!file_->commit(error)) return error;
  return {};
}

std::unique_ptr<Recorder> makeGifRecorder(const std::string& path) {
  return std::make_unique<GifRecorder>(path);
}

}  // namespace pc
