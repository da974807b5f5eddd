#pragma once
// Records what a host shows as an animated GIF that loops forever.
//
// The host hands over every picture it shows, with the moment it appears; the recorder keeps
// one frame per visible change. A frame's delay is the time until the next change, counted in
// hundredths of a second from the start of the recording and rounded there, so that the
// remainders carry from frame to frame and the delays add up to the whole time exactly. A
// picture shown for less than two hundredths is left out (GIF viewers cannot show it), and its
// time goes to the picture after it; unless the recording ends before that one appeared (the
// end handed to complete() may come before the latest picture, as the text screen a program
// ends on), in which case it is the last frame.
//
// Each frame stores only the rectangle around what changed, unchanged pixels in it
// transparent, with its own colour table when the colours differ from the first frame's (a
// palette or DAC change is a change of every pixel it recolours). The canvas is the largest
// picture of the recording; a smaller picture shown after a larger one is enlarged by the
// largest whole factor that fits it (320x200 twice over on a 640x400 canvas) and sits in its
// middle, in the border colour. Frames written before a larger picture came are put in the
// middle of the final canvas as they are; a last picture that is no frame (shown for no time,
// as the text screen a program ends on) does not widen the canvas. The screen descriptor's
// aspect byte gives the shape of the canvas's pixels on a PC monitor (pc::pixelShape), so that
// viewers that honour it show the recording at 4:3.
//
// The file grows as the frames come, as a temporary file beside the target; finish() completes
// it and renames it into place, so that an existing file stays as it was until then and a run
// cut short still leaves a whole GIF of what was shown up to its end.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kit/gif_lzw.h"
#include "kit/output_file.h"
#include "kit/recorder.h"
#include "pc/render.h"
#include "pc/screen.h"

struct GifFileType;

namespace pc {

class GifRecorder final : public Recorder {
 public:
  // Creates the temporary file beside `path`. Throws std::runtime_error ("cannot write PATH:
  // reason") when it cannot be made.
  explicit GifRecorder(std::string path);
  // Without finish(), the temporary file is removed and nothing is left.
  ~GifRecorder() override;
  GifRecorder(const GifRecorder&) = delete;
  GifRecorder& operator=(const GifRecorder&) = delete;

  // `picture` is shown from `seconds` after the recording's time origin (never decreasing).
  void show(const Picture& picture, double seconds) override;

  // The recording ends at `seconds`: writes the last frame and the end of the file and puts it
  // in place. Returns an empty string, or one line on why the file could not be written
  // ("cannot write PATH: reason"; the temporary file is then removed). The recorder takes no
  // more pictures afterwards.
  std::string finish(double seconds);
  // finish() in two steps, so that a run can make all its outputs before it puts any in place:
  // complete() writes the last frame and the end of the file, commit() then puts it in place.
  // Each returns an empty string or the line on why the file could not be written (after
  // which it is removed, and commit() does nothing more).
  std::string complete(double seconds) override;
  std::string commit() override;

 private:
  // A picture placed on the canvas: colour indices, and the colours they show. Index 16 is
  // the transparent "unchanged" pixel, 17 the border around a smaller picture.
  struct Canvas {
    int width = 0, height = 0;
    std::vector<std::uint8_t> indices;
    std::array<std::array<std::uint8_t, 3>, 256> colours{};
    // A 256-colour picture's: the colours its pixels use, in the slots other than 16 and 17,
    // with a table of 256 entries; else 16 colours in a table of 32.
    bool full = false;
  };
  struct Placement {
    std::uint64_t offset;         // of the image descriptor in the file
    std::uint16_t left, top;      // as written, on the canvas of that moment
    std::uint16_t width, height;  // the canvas of that moment
  };

  void place(const Picture& picture, Canvas& out);
  static Rect changed(const Canvas& before, const Canvas& after);
  void writePending(std::int64_t delay);
  void writeFrame(const Canvas& canvas, Rect rect, int delay, bool transparentOnly);
  void start(const Canvas& first);
  void fail(const std::string& why);
  void failedGif(int code);
  bool flush();  // the buffered output to the file; false once a write failed

  std::string path_;
  std::unique_ptr<OutputFile> file_;
  GifFileType* gif_ = nullptr;
  std::vector<std::uint8_t> buffer_;  // output not yet in the file
  std::uint64_t bytes_ = 0;           // output so far, buffered or in the file
  bool writeFailed_ = false;
  std::string error_;  // the first failure; nothing more is written after it

  int canvasW_ = 0, canvasH_ = 0;  // the largest picture so far
  Canvas written_;                 // what the frames written so far show
  Canvas pending_;                 // shown since pendingStart_, not written yet
  Canvas next_;                    // scratch for the picture being handed over
  Canvas replaced_;                // what pending_ took the place of, since pendingStart_
  bool hasPending_ = false, hasWritten_ = false, finished_ = false, committed_ = false;
  bool hasReplaced_ = false;
  std::string completeError_;      // what complete() found
  std::int64_t pendingStart_ = 0;  // hundredths of a second
  std::int64_t pendingAt_ = 0;     // when pending_ itself appeared, in hundredths
  std::array<std::array<std::uint8_t, 3>, 256> globalColours_{};
  bool globalFull_ = false;
  std::vector<Placement> placements_;
  std::vector<std::uint8_t> line_;
  GifLzw lzw_;

  friend int gifWrite(GifFileType*, const std::uint8_t*, int);
};

// The recorder every host records with (LiveSettings::makeRecorder): a GifRecorder for `path`.
std::unique_ptr<Recorder> makeGifRecorder(const std::string& path);

}  // namespace pc
