// The failures of a conversion: every one is an Exception carrying the byte
// text that its error line shows, the class name and the raising address.
#ifndef PELORIN_PLATFORM_EXCEPTIONS_H_
#define PELORIN_PLATFORM_EXCEPTIONS_H_

#include <exception>
#include <string_view>

#include "text/text.h"

namespace pelorin {

// The code address of the throw site; WebAssembly has none to report.
#ifdef __EMSCRIPTEN__
#define PELORIN_THROW_SITE() nullptr
#else
#define PELORIN_THROW_SITE() __builtin_return_address(0)
#endif

class Exception : public std::exception {
 public:
  // Records the code address of the throw site (the caller of the constructor).
  [[gnu::noinline]] explicit Exception(std::string_view message)
      : FMessage(message), FAddress(PELORIN_THROW_SITE()) {}

  const Text& Message() const { return FMessage; }
  const void* Address() const { return FAddress; }
  virtual const char* ClassName() const { return "Exception"; }
  const char* what() const noexcept override { return "pelorin::Exception"; }

 private:
  Text FMessage;
  const void* FAddress;
};

#define PELORIN_EXCEPTION_CLASS(Name)                           \
  struct Name : Exception {                                     \
    using Exception::Exception;                                 \
    const char* ClassName() const override { return #Name; }    \
  }

PELORIN_EXCEPTION_CLASS(EInOutError);    // a write to standard output failed
PELORIN_EXCEPTION_CLASS(EFOpenError);    // the input file cannot be opened
PELORIN_EXCEPTION_CLASS(EReadError);     // the input file cannot be read whole
PELORIN_EXCEPTION_CLASS(EStreamError);   // no memory for the input file
PELORIN_EXCEPTION_CLASS(EOutOfMemory);   // no memory for the decoded game
PELORIN_EXCEPTION_CLASS(EFileTooLarge);  // the input exceeds 2^31 - 1 bytes
PELORIN_EXCEPTION_CLASS(EPathTooLong);   // the full path exceeds the limit

#undef PELORIN_EXCEPTION_CLASS
#undef PELORIN_THROW_SITE

}  // namespace pelorin

#endif  // PELORIN_PLATFORM_EXCEPTIONS_H_
