// The lesson application: the recorder and player, the lesson list, the
// main window and the capture window, on the application framework.
#pragma once

#include "app/kestro_application.h"
#include "app/kestro_form.h"
#include "app/lesson_list.h"
#include "app/lesson_rows.h"
#include "app/qarn_kestro.h"
#include "app/web_form.h"
#include "framework/framework.h"
