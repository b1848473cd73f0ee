#pragma once

#include <QList>
#include <QSettings>
#include <QString>
#include <QStringList>

// The rename patterns the user saved, kept as {"patterns": [...]} under
// "rename.templates" in the settings, and the three built-in presets.
struct RenameTemplates {
    QStringList patterns;

    struct Preset {
        QString label;
        QString pattern;
    };
    static const QList<Preset>& presets();
    static RenameTemplates empty() { return {}; }

    static inline const QString settingsKey = QStringLiteral("rename.templates");

    // A missing or undecodable value reads as no templates; the stored bytes
    // stay untouched.
    static RenameTemplates load(const QSettings& settings);
    // Replaces the stored value. A value that did not decode is first copied
    // to "rename.templates.unreadable-<UTC time>", so that saving never
    // erases templates that merely failed to read.
    void save(QSettings& settings) const;

    // Trimmed, not empty, not saved yet and not a preset.
    bool canSave(const QString& pattern) const;
    // Appends the trimmed pattern unless empty or already saved.
    void add(const QString& pattern);
    // Removes every saved pattern equal to it.
    void remove(const QString& pattern);

    bool operator==(const RenameTemplates&) const = default;
};
