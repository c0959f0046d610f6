#pragma once
// The error of the database layer: its message is the exact text shown to the user.

#include <stdexcept>

namespace nuvro {

class EDatabaseError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// An attach the engine refused for a reason that another way to the same file may not meet:
// another program has the file open, or the account may read it but not write it.
class EAttachRefused : public EDatabaseError {
public:
    enum class TReason {
        // Another engine instance has the file open ("Database already opened with engine
        // instance, incompatible with current").
        HeldByAnotherEngine,
        // The account may read the file but not write it, and the engine opens a database for
        // reading and writing ("no permission for read-write access to database ...").
        NoWriteAccess,
    };

    EAttachRefused(const std::string& message, TReason reason)
        : EDatabaseError(message), reason_(reason) {}
    TReason Reason() const { return reason_; }

private:
    TReason reason_;
};

// An attach by the local server's route (TAttachRoute::LocalServer) that no server answered: the
// client could not connect to the loopback port.
class ENoServerAnswered : public EDatabaseError {
public:
    using EDatabaseError::EDatabaseError;
};

} // namespace nuvro
