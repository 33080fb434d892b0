#include "core/archive/delete_message.h"

#include <QDebug>

#include "core/archive/tlv_form.h"

namespace core::archive
{
    namespace
    {
        enum tlv_type : uint32_t
        {
            contact_tlv = 1,
            message_id_tlv = 2,
            internal_id_tlv = 3,
            operation_tlv = 4,
        };
    }

    void delete_message::serialize(tlv_form::writer& w) const
    {
        w.qtext(contact_tlv, contact_);
        w.i64(message_id_tlv, message_id_);
        w.qtext(internal_id_tlv, internal_id_);
        w.i32(operation_tlv, static_cast<int32_t>(operation_));
    }

    std::unique_ptr<delete_message> make_delete_message_from_tlv(const tlv_form::pack_view& pack)
    {
        const auto* contact = pack.find(contact_tlv);
        const auto* id = pack.find(message_id_tlv);
        const auto* internal_id = pack.find(internal_id_tlv);
        const auto* operation = pack.find(operation_tlv);
        // An empty internal id is never written, so a missing record 3 reads as an empty one:
        // deletes made without an internal id survive a restart too.
        if (!contact || !id || !operation)
            return nullptr;
        const int32_t op = operation->i32();
        if (op < 1 || op > 4)
        {
            qCritical("incorrect operation: %d", op);
            return nullptr;
        }
        return std::make_unique<delete_message>(contact->qtext(), id->i64(), internal_id ? internal_id->qtext() : QString(),
                                                static_cast<delete_operation>(op));
    }
}
