/*
 * Runs a modal directory-only dialog over the stored parent and returns the first chosen path, or
 * nothing when the user cancels or chooses nothing.
 */
#include "Views/QtFolderChooser.h"

#include <QFileDialog>

std::optional<QString> QtFolderChooser::chooseFolder(const Request& request) {
    QFileDialog dialog(m_parent, request.message);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setOption(QFileDialog::ReadOnly, !request.canCreateFolders);
    dialog.setLabelText(QFileDialog::Accept, request.prompt);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return dialog.selectedFiles().first();
}
