#include "ui/dialogs/DialogDocumentPageSetup.h"
