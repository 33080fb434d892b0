#pragma once

#include <cstdint>
#include <list>

#include <QString>

namespace core
{
    // One stored account.
    struct im_login_id
    {
        int32_t id = 0;
        QString login;
    };

    // The saved accounts of "ims.stg", most recently signed in first.
    class im_login_list
    {
    public:
        explicit im_login_list(QString path);

        bool load();
        void save() const;
        bool update(im_login_id& login);
        void reset();
        bool get_first_login(im_login_id& login) const;
        bool empty() const { return logins_.empty(); }
        bool contains(const QString& login) const;

    private:
        QString path_;
        std::list<im_login_id> logins_;
    };
}
