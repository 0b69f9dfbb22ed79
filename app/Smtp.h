#pragma once
// Sends a mail in MIME form (plain and HTML text, an optional attachment)
// through one of three mail accounts of the settings: sections "Smtp0",
// "Smtp1", "Smtp2" with "host", "port", "user", "password" and "tls" (1:
// TLS from the start, anything else: STARTTLS; TLS is always required), and
// section "Smtp" with the sender's "name" and "address" and an optional
// "support" address that receives a copy. Nothing is built in: without a host
// or a sender address no mail is sent. Host, user and password are held
// enciphered and deciphered only while the transfer is set up.
#include "core/CryptedString.h"
#include "core/DateTime.h"

#include <functional>
#include <memory>
#include <string>

class Smtp
{
public:
    enum Type { Account0 = 0, Account1 = 1, Account2 = 2 };

    // Reads the account of `type` (0 the first, 1 the second, any other the
    // third) from the settings.
    explicit Smtp(Type type);
    ~Smtp();
    Smtp(const Smtp&) = delete;
    Smtp& operator=(const Smtp&) = delete;

    // Builds the message and sends it; true when the server accepted it.
    // False without an account, for an address holding CR, LF, '<' or '>',
    // for an attachment that cannot be read and for any transfer failure.
    // The trailing flag is not used.
    bool sendMail(const std::string& toName, const std::string& toAddress, const std::string& subject,
                  const std::string& body, const std::string& attachment, bool flag = false);

    struct impl;

private:
    std::unique_ptr<impl> m_impl;
};

struct Smtp::impl
{
    struct Account
    {
        qv::crypted_string host;
        int32_t port = 0;
        qv::crypted_string user;
        qv::crypted_string password;
        int32_t tls = 0;
    };
    Account account;
    std::string payload;
    size_t position = 0;

    // The SMTP transfer of `payload` to `toAddress` (and the support copy).
    bool send(const std::string& toAddress, std::string&& payload);
    // The transfer's read callback: the next bytes of the payload, 0 at its
    // end.
    static size_t payload_source(char* buffer, size_t size, size_t count, void* impl);
};

// The message text sendMail sends (without the transfer); empty when an
// address is refused or the attachment cannot be read.
std::string BuildMailMessage(const DateTime& date, const std::string& fromName, const std::string& fromAddress,
                             const std::string& toName, const std::string& toAddress, const std::string& subject,
                             const std::string& body, const std::string& attachment);

// Test hook: the clock of the mail's date line (empty: DateTime::now).
std::function<DateTime()> SetSmtpClock(std::function<DateTime()> clock);
