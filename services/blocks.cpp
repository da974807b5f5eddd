// Placeholder definitions; replaced by the real ones.
#include "services/services.h"

#pragma GCC diagnostic ignored "-Wunused-parameter"

namespace svc {

void Services::checkArrayUnallocated(const Array& array, Where where) {}
void Services::allocateArray(Array& array, int lower, int upper, Where where) {}
std::span<std::uint8_t> Services::arrayElement(Array& array, int index, Where where) { return {}; }
void Services::captureBlock(double x1, double y1, double x2, double y2, Array& array, Where where) {}
void Services::placeBlock(double x, double y, Array& array, int action, Where where) {}

}  // namespace svc
