// The site icon at the left end of the address box: the page's own icon,
// the plain page icon, or the secure and certificate-problem marks of an
// https page with the box's colour and tooltip; a click on a mark shows the
// page's security report. Also the reading of a cached site-icon file.
#include "mainwindow/MDIFrmMain.h"
#include "app/mSkipStep.h"

#include "mainstate/MainGlobals.h"
#include "pagehost/cLBrowser.h"
#include "pagehost/cWebBrowser.h"
#include "pagehost/frmBrowser.h"
#include "uikit/cButton.h"
#include "uikit/mIconHelpers.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>

namespace {

enum : int { kPageIcon = 102, kCertificateProblemIcon = 103, kSecureIcon = 104 };

// A click on the picture box.
class ClickFilter : public QObject {
public:
    ClickFilter(QObject* parent, std::function<void()> click) : QObject(parent), m_click(std::move(click)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (e->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton)
            m_click();
        return false;
    }

private:
    std::function<void()> m_click;
};

// The 16 x 16 picture of a tab's site icon (an icon keeps its transparency,
// a bitmap its magenta key).
QImage pictureImage(const gdi::PictureRef& picture)
{
    if (!picture)
        return {};
    if (picture->type == gdi::Picture::KindIcon)
        return picture->icon;
    if (picture->type == gdi::Picture::KindBitmap && picture->bitmap) {
        QImage img = picture->bitmap->image.convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < img.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
            for (int x = 0; x < img.width(); ++x)
                if ((line[x] & 0xFFFFFF) == 0xFF00FF)
                    line[x] = 0;
        }
        return img;
    }
    return {};
}

} // namespace

void MDIFrmMain::CreatePicUrl()
{
    m_PicUrl = new QLabel(m_cmbAdd);
    m_PicUrl->setObjectName(QStringLiteral("PicUrl"));
    m_PicUrl->setGeometry(3, 2, 16, 20);
    m_PicUrl->installEventFilter(new ClickFilter(m_PicUrl, [this] {
        SkipOnFailure(QStringLiteral("PicUrl_Click"), [this] { PicUrl_Click(); });
    }));
    m_PicUrl->show();
}

void MDIFrmMain::DrawURLIco()
{
    if (!m_PicUrl || !m_cmbAdd)
        return;
    const MainGlobals& g = mainGlobals();
    cButton* tab = nullptr;
    if (g.gActivePage >= 1 && g.gActivePage <= kMaxPages && g.gPages[size_t(g.gActivePage)])
        tab = g.gPages[size_t(g.gActivePage)]->TabBtn.get();
    const QString text = m_cmbAdd->currentText();
    int resource = kPageIcon;
    QImage own;
    QColor colour(0, 0, 0);
    QString tip;
    if (tab && text.size() >= 6) {
        const bool https = text.startsWith(QLatin1String("https"));
        if (https && tab->SSLErrorProblem >= 1) {
            resource = kCertificateProblemIcon;
            colour = QColor(255, 0, 0);
            tip = QStringLiteral("SSL证书错误，点击查看");
        } else if (https) {
            resource = kSecureIcon;
            colour = QColor(0, 128, 0);
            tip = QStringLiteral("SSL证书");
        } else {
            own = pictureImage(tab->ImageNormal());
        }
    }
    // The colour and the tooltip first, then the picture.
    QPalette pal = m_cmbAdd->lineEdit()->palette();
    pal.setColor(QPalette::Text, colour);
    m_cmbAdd->lineEdit()->setPalette(pal);
    m_cmbAdd->setProperty("urlColour", colour);
    m_cmbAdd->lineEdit()->setToolTip(tip);
    m_PicUrl->setToolTip(tip);
    QImage icon = own;
    if (icon.isNull())
        icon = LoadResourceIconPicture(resource, QString()).pixmap(16, 16).toImage();
    if (icon.isNull() && resource != kPageIcon)
        icon = LoadResourceIconPicture(kPageIcon, QString()).pixmap(16, 16).toImage();
    QPixmap face(m_PicUrl->size());
    face.fill(Qt::transparent);
    if (!icon.isNull()) {
        QPainter p(&face);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(QRect(0, 2, 16, 16), icon);
    }
    m_PicUrl->setPixmap(face);
    m_PicUrl->setProperty("iconResource", own.isNull() ? resource : 0);
}

void MDIFrmMain::PicUrl_Click()
{
    // Only the red and green marks of an https page answer a click.
    if (m_cmbAdd->property("urlColour").value<QColor>() == QColor(0, 0, 0))
        return;
    frmBrowser* page = pageForm(mainGlobals().gActivePage);
    if (!page || !page->vCWebMe())
        return;
    page->vCWebMe()->Exec2(cWebBrowser::kShowSecurityReport, 0, QVariant::fromValue<qint16>(0), nullptr);
}

QPixmap MDIFrmMain::GetTrueIco(const QString& path)
{
    const QString step = QStringLiteral("GetTrueIco ") + path;
    int n = 0;
    SkipOnFailure(step, [&] { n = CountIconFileImages(path); });
    QPixmap picture;
    if (n >= 1) {
        int index = 0, width = 0;
        if (!SkipOnFailure(step, [&] {
                if (!LoadBestIconFromFile(path, index, picture, width))
                    picture = QPixmap();
            }))
            picture = QPixmap();
    }
    if (picture.isNull() && QFile::exists(path))
        QFile::remove(path);
    return picture;
}
