#pragma once

#include <vector>

class CScoreObject;

// Addresses of objects that an operation without undo took out of the score and destroyed (measures,
// chunks, barlines, key and time signatures). The caller passes the list so that views, selections and id
// maps can drop what they still hold for those addresses. The entries only name objects that no longer
// exist: they are compared, never used as objects.
using RemovedObjectList = std::vector<CScoreObject*>;
