// Exceptions the engine raises for conditions it cannot record as error items.
//
// Exception is the engine's base exception (it carries one message). The four
// named classes add nothing but their name: ECompileError (script data cannot
// be loaded or a call parameter cannot be made), EItemExists (duplicate tag
// option), EUnknownAttribute (unknown match operator in an engine file) and
// EUnknownChar (the CSS minifier meets a character it cannot classify).
#pragma once

#include <stdexcept>
#include <string>

namespace tessaly {

class Exception : public std::runtime_error {
  public:
    explicit Exception(const std::string& Message) : std::runtime_error(Message) {}
};

class ECompileError : public Exception {
    using Exception::Exception;
};
class EItemExists : public Exception {
    using Exception::Exception;
};
class EUnknownAttribute : public Exception {
    using Exception::Exception;
};
class EUnknownChar : public Exception {
    using Exception::Exception;
};

} // namespace tessaly
