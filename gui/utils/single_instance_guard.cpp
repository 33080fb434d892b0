#include "gui/utils/single_instance_guard.h"

#include "gui/utils/local_peer.h"
#include "gui/utils/product_values.h"

#include <QtCore/QDir>
#include <QtCore/QLockFile>

namespace Utils
{
    SingleInstanceGuard::SingleInstanceGuard(Kind kind)
    {
        const QString mutex = productMainInstanceMutex();
        if (kind == Kind::Installer)
            key_ = QStringLiteral("installer_%1").arg(mutex);
        else
            key_ = QStringLiteral("%1_%2").arg(QString::fromUtf8(qgetenv("USER")), mutex);

        // The lock lives beside the channel's socket, in a folder no other user can enter: a lock
        // another user could place would make this process believe it is a second instance.
        const QString folder = privateRuntimeFolder();
        if (folder.isEmpty())
        {
            error_ = int(QLockFile::PermissionError);
            return;
        }
        lock_ = std::make_unique<QLockFile>(QDir(folder).absoluteFilePath(key_ + QStringLiteral(".lock")));
        // The lock is held for the whole run: never treat a live holder as stale by age.
        lock_->setStaleLockTime(0);
        isMainInstance_ = lock_->tryLock(0);
        error_ = isMainInstance_ ? 0 : int(lock_->error());
        // "Held by another process" is the normal answer of a second start, not a failure.
        isValid_ = isMainInstance_ || lock_->error() == QLockFile::LockFailedError;
        if (lock_->error() == QLockFile::LockFailedError)
            error_ = 0;
    }

    SingleInstanceGuard::~SingleInstanceGuard()
    {
        if (isMainInstance_ && lock_)
            lock_->unlock();
    }
}
