// The picture control: holds one picture in its own memory and draws it on black, scaled into the
// control with its proportions kept. Pictures come from a file read whole, or straight from memory
// (deciphered data that is never written to disk).
#pragma once

#include "viewer/ClickTracker.h"
#include "viewer/PictureDecoder.h"

#include <QImage>
#include <QPixmap>
#include <QString>
#include <QWidget>
#include <functional>

namespace quillock {

class PictureControl : public QWidget
{
    Q_OBJECT
public:
    // The application's progress callback: called with 0 before a read and with percentages while it
    // proceeds; an answer of 0 stops the read. One slot for every picture control; empty means none.
    using ProgressHook = std::function<int(int)>;
    static void setProgressHook(ProgressHook hook);
    static bool hasProgressHook();
    // Whether a picture is being read: the window serves its events meanwhile (the read runs on a thread of
    // its own), and another read must wait for it.
    static bool isReading();

    struct PictureInfo
    {
        int width = 0;
        int height = 0;
        qint64 byteSize = 0; // of the data read; 0 for a picture assigned from another control
    };

    explicit PictureControl(QWidget* parent = nullptr);

    // MediaName: reads the file whole and shows it; an empty path removes the picture. A file that
    // cannot be read is reported in a message box of the control's own and leaves the control empty.
    void setMediaName(const QString& path);
    QString mediaName() const { return m_mediaName; }
    // The same from memory; extensionHint is the file's name or extension (used in the message too).
    bool loadFromMemory(const QByteArray& data, const QString& extensionHint, qint64 byteSize);
    // The same for a picture that may hold several frames (a GIF), read once: the first is shown, and all of
    // them, with their delays, are given back for an animation to play.
    bool loadFramesFromMemory(const QByteArray& data, const QString& extensionHint, qint64 byteSize,
                              PictureFrames* frames);

    // Picture: what is shown. The control keeps its own copy of whatever it is given.
    QImage picture() const { return m_picture; }
    void setPicture(const QImage& picture);
    PictureInfo pictureInfo() const { return m_info; }

    // Text drawn over the picture (nothing when empty).
    void setText(const QString& text);
    QString text() const { return m_text; }

    // StretchRatio (default on): scaled into the control, proportions kept, centred; off: actual size.
    void setStretchRatio(bool on);
    bool stretchRatio() const { return m_stretchRatio; }
    // AutoSize: the control asks for the picture's own size.
    void setAutoSize(bool on);
    bool autoSize() const { return m_autoSize; }
    // BorderStyle bsSingle: a one-pixel frame around the picture area.
    void setBorderStyleSingle(bool on);
    bool borderStyleSingle() const { return m_borderSingle; }

    // Where the picture is drawn at the control's present size (empty without a picture).
    QRect pictureRect() const;
    QSize sizeHint() const override;

signals:
    void clicked(); // OnClick
    void doubleClicked(); // OnDblClick

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void setShownPicture(const QImage& picture, qint64 byteSize);
    // Shows what a read from memory gave (byteSize < 0: the data's own size), or says why it failed.
    bool showRead(const QImage& image, const QByteArray& data, const QString& extensionHint, qint64 byteSize,
                  const PictureError& error);
    void showFailure(const QString& name, const PictureError& failure);
    const QPixmap& scaledPixmap(const QSize& logicalSize);

    QString m_mediaName;
    QImage m_picture;
    PictureInfo m_info;
    QString m_text;
    bool m_stretchRatio = true;
    bool m_autoSize = false;
    bool m_borderSingle = false;

    // A huge picture is first reduced once to about the screen's size, so that drawing it at any size
    // scales only that; the result for the present size is kept until the size changes.
    QImage m_reduced;
    QPixmap m_scaled;
    QSize m_scaledFor;
    qreal m_scaledRatio = 0;

    ClickTracker m_clicks;
};

} // namespace quillock
