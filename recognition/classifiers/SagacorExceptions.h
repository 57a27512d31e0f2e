#pragma once

#include <exception>

#include <boost/exception/exception.hpp>

// Exceptions of the classifier library. They carry no text; Boost's exception base lets them travel through
// Boost's exception pointers (they are raised with boost::throw_exception).
namespace sagacor {

class Exception : public virtual std::exception, public virtual boost::exception {};

class IOException : public Exception {};

class FileException : public Exception {};

// A net's weight table is malformed or ends before a layer is complete.
class FileReadException : public IOException, public FileException {};

} // namespace sagacor
