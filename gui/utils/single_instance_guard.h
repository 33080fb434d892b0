#pragma once

#include <QtCore/QString>

#include <memory>

class QLockFile;

namespace Utils
{
    // Marks the main instance of the user (or the running installer): one process holds the lock
    // file in the user's private runtime folder (no such folder: not the main instance, not valid). A lock left by a killed process is taken over, so a
    // crash never blocks the next start.
    class SingleInstanceGuard
    {
    public:
        enum class Kind
        {
            Application = 0,
            Installer = 1,
        };

        explicit SingleInstanceGuard(Kind kind);
        ~SingleInstanceGuard();

        bool isMainInstance() const { return isMainInstance_; }
        // Whether the guard's lock could be examined at all.
        bool isValid() const { return isValid_; }
        int error() const { return error_; }
        QString key() const { return key_; }

    private:
        QString key_;
        std::unique_ptr<QLockFile> lock_;
        bool isMainInstance_ = false;
        bool isValid_ = false;
        int error_ = 0;
    };
}
