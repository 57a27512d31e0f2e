#pragma once

// SKELETON: the add-empty-pages dialog comes with the dialogs slice.
