// TQarnKestro: playback, painting and frame export.
#include "app/qarn_kestro.h"

bool TQarnKestro::Play(int /*startMs*/) { return false; }

bool TQarnKestro::ExportFrames(const clsString& /*prefix*/) { return false; }

void TQarnKestro::Paint() {}
