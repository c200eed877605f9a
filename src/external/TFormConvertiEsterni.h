#pragma once

#include "external/ExternalContext.h"
#include "external/ImportLayout.h"

#include <QtCore/QHash>
#include <QtWidgets/QWidget>

class QGroupBox;
class QLineEdit;
class QRadioButton;

// The import layout editor: its fields are the current layout (no separate layout object), which the decoder
// and the import read at each run. FuelImport.def keeps the window's state from one run to the next.
class TFormConvertiEsterni : public QWidget {
    Q_OBJECT
public:
    explicit TFormConvertiEsterni(external::ExternalContext ctx, QWidget* parent = nullptr);

    // The layout the fields hold now, and the fields set from a layout.
    external::ImportLayout importLayout() const;
    void setImportLayout(const external::ImportLayout& layout);
    // A layout field by its key (or the name of its window field).
    QLineEdit* field(const QString& key) const;

    // `inProgramFolder`: the name is a file of the working folder, which stands for the program folder here.
    void LoadImportLayout(const QString& fileName, bool inProgramFolder);
    // False when the file could not be written (the message is shown).
    bool SaveImportLayout(const QString& fileName, bool inProgramFolder);
    // Decodes the sample line under the fields' layout: the record, or "" when the line is rejected. Refreshes the
    // preview, and in a separated-fields layout writes the cleaned line and the positional settings back.
    QString DecodeExternalLine();
    // Converts a foreign file into path + "_" (CR LF), logging in RichEditLog; true when a record was written.
    bool ConvertExternalFile(const QString& path);
    void ButtonGoClick();

    void FormCreate();
    void ButtonSalvaTracciatoClick();
    void ButtonCaricaTracciatoClick();
    void SpeedButton1Click();
    void showGroupFor(bool fixed);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void buildControls();
    QString pathOf(const QString& fileName, bool inProgramFolder) const;

    external::ExternalContext m_ctx;
    QHash<QString, QLineEdit*> m_fields;  // by key
    // The layout as loaded or last saved, and its file: a save onto that file writes only what the user changed.
    external::ImportLayout m_layoutRead;
    QString m_layoutFile;
    QRadioButton* m_fixed = nullptr;
    QRadioButton* m_separated = nullptr;
    QGroupBox* m_fieldSettings = nullptr;
    QGroupBox* m_positionalSettings = nullptr;
    QHash<QString, class QLabel*> m_preview;  // LabelData ... LabelRigaFile, LabelCursore
    class QPushButton* m_test = nullptr;
    class QPlainTextEdit* m_log = nullptr;
    bool m_decoding = false;
};
