// The Win32 stand-ins in one include.
#pragma once

#include "platform/win/command_line.h"
#include "platform/win/files.h"
#include "platform/win/registry.h"
#include "platform/win/shell.h"
#include "platform/win/sound.h"
#include "platform/win/version.h"
#include "platform/win/window.h"
