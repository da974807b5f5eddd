#pragma once
// Where a host's recording of what it shows goes: a picture at each moment it appears, then
// the end. The native hosts record into GIF files (kit/gif_recorder.h).
#include <string>

#include "pc/render.h"

namespace pc {

class Recorder {
 public:
  virtual ~Recorder() = default;
  // `picture` is shown from `seconds` after the recording's time origin (never decreasing).
  virtual void show(const Picture& picture, double seconds) = 0;
  // The recording ends at `seconds`, which may come before the latest picture: what appeared
  // from then on is not in it. complete() makes the whole file, commit() then puts it in place, so
  // that a run can make all its outputs before it puts any in place. Each returns an empty string,
  // or one line on why the file could not be written. The recorder takes no more pictures
  // afterwards.
  virtual std::string complete(double seconds) = 0;
  virtual std::string commit() = 0;
};

}  // namespace pc
