// The entry point of the web page (runner/web.h).
#include "promo/promo.h"
#include "runner/web.h"

int main() {
  return runner::runInPage(promo::runAdvertisement);
}
