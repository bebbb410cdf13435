#include "QarnBase/string.h"
