#pragma once
// Internals shared by the files of the database layer: the engine's entry points, the status of a
// call, and handles released on every path. Included by those files only.

#include "workstation/store/Database.h"

#include <firebird/Interface.h>

namespace velomet {

namespace db::detail {

using Firebird::CheckStatusWrapper;

struct Client {
    Firebird::IMaster* master;
    Firebird::IProvider* provider;
    Firebird::IUtil* util;
};

// The engine's interfaces, obtained once, after prepareEnvironment().
Client& client();

// One status object per thread, cleared by every call made through it.
CheckStatusWrapper* status();

inline bool failed(CheckStatusWrapper* st)
{
    return (st->getState() & Firebird::IStatus::STATE_ERRORS) != 0;
}

// Throws the status's error as Error, with the engine's message text and error codes.
[[noreturn]] void raise(CheckStatusWrapper* st);

inline void check(CheckStatusWrapper* st)
{
    if (failed(st))
        raise(st);
}

// Releases a reference-counted handle on scope exit unless it was handed on.
template <class T>
struct Owned {
    T* p = nullptr;
    explicit Owned(T* handle) : p(handle) {}
    ~Owned()
    {
        if (p)
            p->release();
    }
    T* take()
    {
        T* h = p;
        p = nullptr;
        return h;
    }
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
};

// Runs a call that ends a handle and releases it when it succeeds (detach, commit, rollback, close,
// free). When it fails the handle is released all the same and the engine's error is thrown.
template <class Handle, class End>
void endHandle(Handle* handle, End end)
{
    CheckStatusWrapper* st = status();
    end(handle, st);
    if (failed(st)) {
        handle->release();
        raise(st);
    }
}

} // namespace db::detail

} // namespace velomet
