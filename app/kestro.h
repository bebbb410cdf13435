// The lesson application and the utility units the whole program shares.
#pragma once

#include "app/utilitiescomuni.h"
#include "app/barcode.h"
#include "app/utilitiesgrafiche.h"
#include "app/qarn_label.h"
