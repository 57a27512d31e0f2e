#include "ui/dialogs/PagePresets.h"
