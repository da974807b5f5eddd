// Placeholder definitions; replaced by the real ones.
#include "services/services.h"

#pragma GCC diagnostic ignored "-Wunused-parameter"

namespace svc {

void Services::graphicsWriteCell(int, int, std::uint8_t) {}
void Services::graphicsScroll() {}
void Services::graphicsClear() {}
void Services::graphicsSetColors(std::optional<int>, std::optional<int>) {}
void Services::enterGraphicsMode(int) {}
bool Services::toPixel(double, double, int&, int&) const { return false; }
void Services::setScreenMode(int mode, Where where) {}
void Services::setPaletteEntry(int reg, int colour) {}
void Services::writePort(int port, int value) {}
void Services::setViewport(int x1, int y1, int x2, int y2, bool absolute, Where where) {}
void Services::drawCircle(double x, double y, double radius, int colour, std::optional<double> aspect, Where where) {}
void Services::drawLine(double x1, double y1, double x2, double y2, int colour, LineShape shape, Where where) {}
void Services::setPixel(double x, double y, int colour, Where where) {}
int Services::pixelColor(double x, double y, Where where) { return 0; }
void Services::fillRegion(double x, double y, int paint, int border, Where where) {}

}  // namespace svc
