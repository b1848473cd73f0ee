#pragma once

#include "HalbernConfig.h"

#include <QLabel>

#include <optional>

// A link to the donate page, titled `label` or "♥ Leave a Tip".
class DonateLink : public QLabel {
    Q_OBJECT
public:
    DonateLink(const HalbernConfig& config, std::optional<QString> label = std::nullopt,
               QWidget* parent = nullptr);

    QUrl destination() const { return m_destination; }
    // What clicking the link does.
    void activate() const;

private:
    QUrl m_destination;
};
