#pragma once

#include <cstdint>

#include <QString>

namespace core
{
    // Sign-in data handed to the session engine.
    class login_info
    {
    public:
        virtual ~login_info() = default;

        enum class login_kind : int32_t
        {
            password = 0,
            none = 1,
            oauth2_with_login = 2,
            oauth2 = 3,
            identity_provider = 4,
        };

        QString login_;
        QString password_;
        login_kind kind_ = login_kind::none;
        int32_t token_type_ = 0;
        bool save_auth_data_ = false;
    };

    // Phone sign-in data; the session engine fills the server's part.
    class phone_info
    {
    public:
        virtual ~phone_info() = default;

        QString phone_;
        QString trans_id_;
        int32_t existing_ = 0;
        QString sms_code_;
        QString modified_phone_number_;
    };
}
