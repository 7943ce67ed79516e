#pragma once
// One transaction (a savepoint inside a caller's) that rolls back unless
// committed; rolling back never raises.

#include "Vellumdb/Vellumdb.h"

namespace TAL4objs {

class Transaction {
public:
    explicit Transaction(Vellumdb::IConnection& connection) : connection_(connection) { connection_.BeginTransaction(); }
    ~Transaction()
    {
        if (!open_) return;
        try {
            connection_.Rollback();
        } catch (...) {
        }
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    void commit()
    {
        connection_.Commit();
        open_ = false;
    }

private:
    Vellumdb::IConnection& connection_;
    bool open_ = true;
};

}  // namespace TAL4objs
