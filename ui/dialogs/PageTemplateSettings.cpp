#include "ui/dialogs/PageTemplateSettings.h"
