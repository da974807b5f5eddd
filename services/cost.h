#pragma once
// What the services' work took on the reference machine of the period: a 386-class PC (a 386DX
// at 25 MHz without a maths coprocessor, so the programs' numbers are converted in software)
// with a 16-bit ISA VGA card (about 1 us per access of display memory). The figures are
// seconds. Every call that touches the screen or the colour machinery adds its cost to
// Screen::busySeconds; a host turns that into time at --speed period (or a multiple of it).
// Pure value functions cost nothing.

namespace svc::detail {

struct CostTable {
  double call;             // a drawing call's own work: coordinates converted, clipped, the
                           // VGA's registers set up
  double circleSetup;      // an ellipse's radii and aspect worked out in floating point
  double circleStep;       // one step of the ellipse walk: four points computed and clipped
  double plot;             // one pixel written on its own (latch read, bit mask, write)
  double pixelRead;        // one pixel read back: its four planes read one by one
  double spanRow;          // one row of a filled box or fill span: its edge masks set up
  double spanPixel;        // one pixel of a filled box (eight to a byte, all planes at once)
  double fillPixel;        // one pixel of a flood fill: tested against the border and painted
  double blockByte;        // one byte of plane memory moved by a block transfer
  double textChar;         // one character written on the text screen
  double graphicsChar;     // one character drawn in pixels: its glyph rows in every plane
  double screenByte;       // one byte of display memory moved or cleared by a scroll or clear
  double paletteRegister;  // one palette register set; the BIOS waits for the vertical retrace
  double dacWrite;         // one write to a DAC port
  double modeSwitch;       // a screen mode set by the BIOS, its display memory cleared
};

// Estimates for that machine, calibrated so that promo's drawing phases take about 11.5 s
// together (the funnel about 5.7 s, the ring disc and the logo over 0.5 s each), hunchlot's
// screens appear in a few hundredths of a second and an animation frame takes a fifth of a
// tick. The floating point is emulated in software, which makes the per-call figures large
// against the per-pixel ones.
inline constexpr CostTable kPeriodCosts = {
    .call = 20e-6,
    .circleSetup = 3.35e-3,
    .circleStep = 1e-6,
    .plot = 0.5e-6,
    .pixelRead = 6e-6,
    .spanRow = 10e-6,
    .spanPixel = 0.25e-6,
    .fillPixel = 1e-6,
    .blockByte = 1.5e-6,
    .textChar = 30e-6,
    .graphicsChar = 200e-6,
    .screenByte = 1e-6,
    .paletteRegister = 1.0 / 70,
    .dacWrite = 5e-6,
    .modeSwitch = 60e-3,
};

}  // namespace svc::detail
