#include "ui/dialogs/TemplateNameDlgs.h"
