// The entry point of the web page (runner/web.h).
#include "runner/web.h"
#include "tiles/tiles.h"

int main() {
  return runner::runInPage(tiles::runTiles);
}
