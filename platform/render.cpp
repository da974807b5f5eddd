/*
 * Does nothing: the picture passed in stays as it was.
 */
#include "platform/render.h"

namespace platform {

void renderPicture(const Screen&, bool, bool, Picture&) {}

}  // namespace platform
