// The lesson program's pictures, drawn with cairo when its windows are made,
// so that nothing is read from files: the command pictures of the tool bar
// and the menus, the pictures of the lesson tree, the pointer and click
// pictures the player draws over a lesson, and the background of the
// caption labels.
//
// Plain functions: thread-safe (each call draws on surfaces of its own).
#pragma once

#include <string>

namespace vcl {
class TBitmap;
}

// The command pictures by index (the indices the actions name).
enum enKestroPicture {
  kpDownload = 2,  // the chosen lessons
  kpList = 3,      // the lesson list from the web site
  kpZoom = 4,      // the picture fitted to the window
  kpRecord = 5,    // record; the next picture shows a recording under way
  kpStop = 6,
  kpPause = 7,
  kpRun = 8,
  kpClose = 9,
  kpSelectAll = 10,
  kpSelectNone = 11,
  kpHelp = 12,
  kpFolder = 13,
  kpExportAudio = 14,
  kpImportAudio = 15,
  kpOpenLesson = 16,
  kpDeleteLesson = 17,
  kpUpdate = 18,
  kpImportLessons = 19,
  kpExportFrames = 25,
  kpAuto = 30,
  kpCount = 31
};

// The pictures of the lesson tree by index.
enum enKestroTreePicture {
  ktFolder = 0,  // a folder
  ktLesson = 1,  // a lesson on disk
  ktChosen = 2,  // state picture: chosen for downloading
  ktListed = 3,  // a listed lesson not on disk
  ktCount = 4
};

// A PNG strip of the kpCount command pictures, each size x size pixels, left
// to right; indices without a picture are left transparent.
std::string CommandPicturesPng(int size);
// A PNG strip of the ktCount tree pictures, each size x size pixels.
std::string TreePicturesPng(int size);

// The pointer (an arrow whose tip is the top-left pixel) and the click (a
// burst centred on the picture) as 32 x 32 bitmaps whose transparent colour
// is clFuchsia (set, with Transparent).
void DrawPointerPicture(vcl::TBitmap& bitmap);
void DrawClickPicture(vcl::TBitmap& bitmap);
// The tiled background of the caption labels: a vertical shade of height
// pixels, 8 pixels wide.
void DrawLabelBackground(vcl::TBitmap& bitmap, int height);
