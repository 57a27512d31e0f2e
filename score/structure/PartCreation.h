#pragma once

class COperationTransaction;
class CPart;
class CScore;

// A new part for an importer to build into: a new id from the transaction, its grid initialised with five
// more (first staff, first column, that column's measure, its left and right barlines), appended to the
// score. Null without a score or a transaction.
CPart* AppendNewPart(CScore* score, COperationTransaction* transaction);
