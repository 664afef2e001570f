// The engine's exception classes; their message texts and kinds are the
// table in platform/error_messages.h.
#pragma once

#include "platform/error_messages.h"
#include "platform/exception.h"

namespace dbf {

class DbfError : public DatabaseError {
public:
    using DatabaseError::DatabaseError;
};

class DbfWriteError : public DbfError {
public:
    using DbfError::DbfError;
};

// A lock the system would not give back (kCannotUnlock): what the operation
// wrote is in place, the lock may still be held.
class DbfUnlockError : public DbfError {
public:
    using DbfError::DbfError;
};

}  // namespace dbf
