// The slide order pairs the two direct changes with slides drawn in one palette, because a
// direct change keeps the palette of the slide that leaves.
#include "authoring/demo_show.h"

#include <cstring>

#include "display/transitions.h"
#include "authoring/demo_pictures.h"

namespace authoring {

namespace {

// Each row feeds two places: draw makes the picture, and the other fields go into the manifest
// slide. The image name is the key that joins the two again when the show is built, so it has to
// differ from row to row.
struct DemoSlide {
  const char* image;
  const char* name;
  const char* description;
  Picture (*draw)();
  int16_t in_effect;
  int16_t out_effect;
  bool direct;
  double duration;
  const char* options;
};

// Row order is show order. A row with direct set needs a following row whose drawing function
// builds the same palette: MANDEL and SEAHORSE both call FractalPalette, SKY and COMET both
// SkyPalette. Moving or inserting a row between such a pair would show the second picture in the
// wrong colours.
const DemoSlide kSlides[] = {
    {"title.png", "TITLE", "GALVORN, a Pictavo demo", DrawTitleCard, Effect::PaletteFade, Effect::BoxIn, false, 4.0,
     ""},
    {"mandel.png", "MANDEL", "The Mandelbrot set", DrawMandelbrot, Effect::Interleave13, Effect::RandomRowsAndColumns,
     true, 3.0, ""},
    {"seahorse.png", "SEAHORSE", "Seahorse valley, zoomed", DrawMandelbrotZoom, Effect::Interleave13,
     Effect::WipeFromRight, false, 3.5, ""},
    {"plasma.png", "PLASMA", "A plasma of four sines", DrawPlasma, Effect::WipeFromLeft, Effect::PaletteFade, false,
     2.5, "F"},
    {"bars.png", "BARS", "Colour bars and ramps", DrawColourBars, Effect::Cut, Effect::SweepFromBottom, false, 2.0, ""},
    {"sky.png", "SKY", "A night sky with stars", DrawStarrySky, Effect::SweepFromTop, Effect::Interleave23, true, 3.0,
     "F"},
    {"comet.png", "COMET", "The same sky, a comet", DrawStarrySkyWithComet, Effect::Interleave13, Effect::RandomColumns,
     false, 3.0, ""},
    {"tunnel.png", "TUNNEL", "Down a chequered tunnel", DrawTunnel, Effect::RandomRows, Effect::Interleave13, false,
     4.0, ""},
    {"rings.png", "RINGS", "Two sets of rings", DrawRings, Effect::BoxIn, Effect::Cut, false, 2.5, ""},
    {"sunset.png", "SUNSET", "Sunset over the water", DrawSunset, Effect::PaletteFade, Effect::RandomRows, false, 5.0,
     "F"},
    {"chart.png", "CHART", "All 256 colours", DrawColourChart, Effect::Interleave23, Effect::RandomColumns, false, 3.0,
     ""},
    {"floor.png", "FLOOR", "A floor into the fog", DrawCheckerFloor, Effect::RandomRowsAndColumns, Effect::WipeFromLeft,
     false, 3.5, ""},
    {"end.png", "END", "The closing card", DrawClosingCard, Effect::SweepFromTop, Effect::PaletteFade, false, 5.0, "F"},
};

}  // namespace

// One pass over the table fills both lists, so slide i of the manifest and picture i come from the
// same row. Manifest fields that the table lacks, such as the block form, keep their defaults.
DemoShow MakeDemoShow() {
  DemoShow demo;
  demo.manifest.name = kDemoName;
  for (const DemoSlide& d : kSlides) {
    ManifestSlide s;
    s.image = d.image;
    s.name = d.name;
    s.description = d.description;
    s.options = d.options;
    s.in_effect = d.in_effect;
    s.out_effect = d.out_effect;
    s.direct = d.direct;
    s.duration = d.duration;
    demo.manifest.slides.push_back(s);
    Picture drawn = d.draw();
    SlidePicture picture;
    picture.pixels = std::move(drawn.pixels);
    // The byte count is taken from the destination, so both palettes must have the same size.
    std::memcpy(picture.palette, drawn.palette, sizeof picture.palette);
    demo.pictures.emplace_back(d.image, std::move(picture));
  }
  return demo;
}

bool BuildDemoShowFile(std::vector<uint8_t>* show, std::string* error) {
  DemoShow demo = MakeDemoShow();
  ManifestFiles files;
  // The callback captures demo by reference, so it may be used only while this function runs.
  files.picture = [&](const std::string& name, SourcePicture* picture, std::string* why) {
    for (auto& [image, p] : demo.pictures)
      if (image == name) {
        *picture = DrawnSource(p);
        return true;
      }
    *why = name + ": no such picture in the demo";
    return false;
  };
  // No row of the table sets a kept block, so a request for one ends the build with a message.
  files.block = [](const std::string& name, std::vector<uint8_t>*, std::string* why) {
    *why = name + ": the demo keeps no blocks";
    return false;
  };
  return BuildShow(demo.manifest, files, show, error);
}

}  // namespace authoring
