#pragma once

#include <cstdint>
#include <memory>

#include <QString>

namespace core::archive
{
    namespace tlv_form
    {
        class writer;
        class pack_view;
    }

    enum class delete_operation : int32_t
    {
        del_up_to = 2,
        del_for_me = 3,
        del_for_all = 4,
    };

    // A delete the server has not confirmed yet.
    class delete_message
    {
    public:
        delete_message(QString contact, int64_t message_id, QString internal_id, delete_operation operation)
            : operation_(operation)
            , contact_(std::move(contact))
            , message_id_(message_id)
            , internal_id_(std::move(internal_id))
        {
        }

        // Records of one message with one operation are the same request.
        bool operator==(const delete_message& other) const { return message_id_ == other.message_id_ && operation_ == other.operation_; }

        delete_operation get_operation() const { return operation_; }
        const QString& get_contact() const { return contact_; }
        int64_t get_message_id() const { return message_id_; }
        const QString& get_internal_id() const { return internal_id_; }

        void serialize(tlv_form::writer& w) const;

    private:
        delete_operation operation_;
        QString contact_;
        int64_t message_id_;
        QString internal_id_;
    };

    // The record of a stored pack; nothing for a pack without its contact, message id or
    // operation, or with an operation outside 1 to 4.
    std::unique_ptr<delete_message> make_delete_message_from_tlv(const tlv_form::pack_view& pack);
}
