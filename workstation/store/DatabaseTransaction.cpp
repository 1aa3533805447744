/*
 * Wraps one engine transaction. The constructor starts it on an attachment with one of three
 * parameter blocks. commit or rollback ends it, and commitRetaining commits while keeping it open.
 * The handle tra_ is nulled when the transaction ends or is moved away, so rollback, and the
 * destructor through it, do nothing once the transaction has ended.
 */
#include "workstation/store/Database.h"

#include "workstation/store/DatabaseInternal.h"

namespace velomet {

namespace db {

using namespace detail;

namespace {

// Transaction parameter blocks: read committed with record versions, no wait.
constexpr unsigned char kTpbReadWrite[] = {isc_tpb_version3, isc_tpb_write, isc_tpb_read_committed,
                                           isc_tpb_rec_version, isc_tpb_nowait};
constexpr unsigned char kTpbReadOnly[] = {isc_tpb_version3, isc_tpb_read, isc_tpb_read_committed,
                                          isc_tpb_rec_version, isc_tpb_nowait};
// Snapshot: concurrency isolation.
constexpr unsigned char kTpbReadOnlySnapshot[] = {isc_tpb_version3, isc_tpb_read, isc_tpb_concurrency,
                                                  isc_tpb_nowait};

} // namespace

Transaction::Transaction(Attachment& att, Mode mode) : owner_(&att)
{
    if (!att.handle())
        throw Error("The database is not connected");
    CheckStatusWrapper* st = status();
    // tpb binds to a reference to the whole array, so sizeof gives the block's byte count, e.g. 5
    // for the read-write block.
    const auto start = [&](const auto& tpb) { return att.handle()->startTransaction(st, sizeof tpb, tpb); };
    switch (mode) {
    case Mode::ReadWrite:
        tra_ = start(kTpbReadWrite);
        break;
    case Mode::ReadOnly:
        tra_ = start(kTpbReadOnly);
        break;
    case Mode::ReadOnlySnapshot:
        tra_ = start(kTpbReadOnlySnapshot);
        break;
    }
    check(st);
}

Transaction::Transaction(Transaction&& other) noexcept : owner_(other.owner_), tra_(other.tra_)
{
    // The source's destructor then finds no handle and rolls nothing back.
    other.tra_ = nullptr;
}

Transaction::~Transaction()
{
    try {
        // Errors are swallowed because a destructor must not throw; a transaction never committed
        // is rolled back here.
        rollback();
    } catch (const Error&) {
    }
}

void Transaction::commit()
{
    if (!tra_)
        throw Error("The transaction is not active");
    CheckStatusWrapper* st = status();
    tra_->commit(st);
    check(st); // a failed commit leaves the transaction active, to be rolled back
    tra_ = nullptr;
}

void Transaction::rollback()
{
    if (!tra_)
        return;
    Firebird::ITransaction* tra = tra_;
    // Cleared before the engine call, so a rollback that fails is not attempted again by the
    // destructor.
    tra_ = nullptr;
    endHandle(tra, [](auto* h, auto* st) { h->rollback(st); });
}

void Transaction::commitRetaining()
{
    if (!tra_)
        throw Error("The transaction is not active");
    CheckStatusWrapper* st = status();
    tra_->commitRetaining(st);
    // tra_ stays set: after commitRetaining the engine transaction remains open for further work.
    check(st);
}

} // namespace db

} // namespace velomet
