#include "platform/system/printer.h"

#include <QtCore/QIODevice>
#include <QtGui/QImage>
#include <QtGui/QPageLayout>
#include <QtGui/QPageSize>
#include <QtGui/QPainter>
#include <QtGui/QPdfWriter>
#include <QtPrintSupport/QPrintDialog>
#include <QtPrintSupport/QPrinter>
#include <QtPrintSupport/QPrinterInfo>

#include <algorithm>
#include <cstring>
#include <deque>

#include "platform/graphics/bitmap.h"
#include "platform/graphics/canvas.h"
#include "platform/graphics/qt_text.h"
#include "platform/rtl/atomic_file_stream.h"

namespace kv {

namespace {

// One page bitmap of a letter page at this resolution is about 25 MB.
constexpr int kMaxDpi = 300;

std::deque<TPrinterSetupScript>& SetupScripts() {
  static std::deque<TPrinterSetupScript> scripts;
  return scripts;
}

// Qt's PDF writer, left to a file name, truncates an earlier file at the
// start and ignores a failing write: a full disk destroyed the earlier PDF and
// the document still ended as printed. Given this device instead, its bytes
// go to an atomic file, which remembers the first short write and puts the
// file in place only when it is whole.
class TPdfFileDevice : public QIODevice {
 public:
  explicit TPdfFileDevice(TStream& File) : FFile(File) { open(QIODevice::WriteOnly); }

 protected:
  qint64 readData(char*, qint64) override { return -1; }
  qint64 writeData(const char* Data, qint64 Size) override {
    for (qint64 done = 0; done < Size;) {
      const int32_t part = int32_t(std::min<qint64>(Size - done, qint64(1) << 30));
      if (FFile.Write(Data + done, part) != part) return -1;
      done += part;
    }
    return Size;
  }

 private:
  TStream& FFile;
};

}  // namespace

struct TPrinter::TImpl {
  QPrinter Device{QPrinter::HighResolution};
  QPainter Painter;
  std::unique_ptr<TBitmap> Page;
  std::unique_ptr<TCanvas> Canvas;
  // While a PDF file is printed: the new file and the writer over it.
  std::unique_ptr<TAtomicFileStream> File;
  std::unique_ptr<QIODevice> FileDevice;  // a TPdfFileDevice
  std::unique_ptr<QPdfWriter> Pdf;

  QPagedPaintDevice& Target() { return Pdf ? static_cast<QPagedPaintDevice&>(*Pdf) : Device; }
  // The writer goes before the device it writes to; the file last.
  std::unique_ptr<TAtomicFileStream> TakeFile() {
    Pdf.reset();
    FileDevice.reset();
    return std::move(File);
  }

  void CapResolution() {
    if (Device.resolution() > kMaxDpi) Device.setResolution(kMaxDpi);
  }
  QRect PageRect() const { return Device.pageRect(QPrinter::DevicePixel).toAlignedRect(); }
  QRect PaperRect() const { return Device.paperRect(QPrinter::DevicePixel).toAlignedRect(); }
};

TPrinter::TPrinter() : FImpl(std::make_unique<TImpl>()) { FImpl->CapResolution(); }

TPrinter::~TPrinter() {
  if (FPrinting) Abort();
}

std::vector<std::string> TPrinter::Printers() const {
  std::vector<std::string> out;
  const QString def = QPrinterInfo::defaultPrinterName();
  if (!def.isEmpty()) out.push_back(def.toStdString());
  for (const QString& name : QPrinterInfo::availablePrinterNames())
    if (name != def) out.push_back(name.toStdString());
  return out;
}

void TPrinter::SetPrinterName(const std::string& Name) {
  if (FPrinting) throw EPrinter("Der Drucker kann während des Druckens nicht gewechselt werden");
  FPrinterName = Name;
  if (!FOutputFileName.empty()) return;
  FImpl->Device.setOutputFormat(QPrinter::NativeFormat);
  FImpl->Device.setPrinterName(QString::fromStdString(Name.empty() ? Printers().empty() ? "" : Printers()[0] : Name));
  FImpl->CapResolution();
}

std::string TPrinter::QueueName() const {
  if (!FOutputFileName.empty()) return "";
  if (!FPrinterName.empty()) return FPrinterName;
  // What BeginDoc prints to: the default queue the device was set to.
  return FImpl->Device.printerName().toStdString();
}

void TPrinter::SetOutputFileName(const std::string& Name) {
  if (FPrinting) throw EPrinter("Die Ausgabe kann während des Druckens nicht gewechselt werden");
  FOutputFileName = Name;
  if (Name.empty()) {
    SetPrinterName(FPrinterName);
    return;
  }
  FImpl->Device.setOutputFormat(QPrinter::PdfFormat);
  // Qt's dialog takes a name only in valid Unicode: one that is no UTF-8 is
  // shown with a replacement mark and kept as its bytes when it comes back
  // unchanged (ExecuteSetupDialog).
  FImpl->Device.setOutputFileName(QString::fromStdString(Name));
}

TPrinterOrientation TPrinter::Orientation() const {
  return FImpl->Device.pageLayout().orientation() == QPageLayout::Landscape ? poLandscape : poPortrait;
}

void TPrinter::SetOrientation(TPrinterOrientation Value) {
  FImpl->Device.setPageOrientation(Value == poLandscape ? QPageLayout::Landscape : QPageLayout::Portrait);
}

void TPrinter::SetPaper(TPaperKind Kind) {
  static constexpr QPageSize::PageSizeId ids[] = {QPageSize::A4, QPageSize::Letter, QPageSize::A3, QPageSize::A5,
                                                 QPageSize::Legal};
  FImpl->Device.setPageSize(QPageSize(ids[Kind]));
}

void TPrinter::SetMarginsMM(double Left, double Top, double Right, double Bottom) {
  FImpl->Device.setPageMargins(QMarginsF(Left, Top, Right, Bottom), QPageLayout::Millimeter);
}

int32_t TPrinter::Resolution() const { return FImpl->Device.resolution(); }

void TPrinter::SetResolution(int32_t Dpi) {
  FImpl->Device.setResolution(std::clamp(Dpi, 1, kMaxDpi));
}

int32_t TPrinter::PageWidth() const { return FImpl->PageRect().width(); }
int32_t TPrinter::PageHeight() const { return FImpl->PageRect().height(); }
int32_t TPrinter::PhysicalWidth() const { return FImpl->PaperRect().width(); }
int32_t TPrinter::PhysicalHeight() const { return FImpl->PaperRect().height(); }
int32_t TPrinter::PhysicalOffsetX() const { return FImpl->PageRect().left() - FImpl->PaperRect().left(); }
int32_t TPrinter::PhysicalOffsetY() const { return FImpl->PageRect().top() - FImpl->PaperRect().top(); }

void TPrinter::BeginDoc() {
  if (FPrinting) throw EPrinter("Es wird bereits gedruckt");
  const int32_t w = PageWidth(), h = PageHeight();
  if (w <= 0 || h <= 0) throw EPrinter("Der Drucker meldet eine leere Seite");
  FImpl->Device.setDocName(QString::fromStdString(FTitle));
  const std::string target =
      FOutputFileName.empty() ? FImpl->Device.printerName().toStdString() : FOutputFileName;
  if (target.empty()) throw EPrinter("Es ist kein Drucker eingerichtet");
  if (!FOutputFileName.empty()) {
    try {
      FImpl->File = std::make_unique<TAtomicFileStream>(FOutputFileName);
    } catch (const EStreamError& e) {
      throw EPrinter(e.Message());
    }
    FImpl->FileDevice = std::make_unique<TPdfFileDevice>(*FImpl->File);
    FImpl->Pdf = std::make_unique<QPdfWriter>(FImpl->FileDevice.get());
    // The page the dialog set up, in the printer's pixels.
    FImpl->Pdf->setResolution(FImpl->Device.resolution());
    FImpl->Pdf->setPageLayout(FImpl->Device.pageLayout());
    FImpl->Pdf->setTitle(FImpl->Device.docName());
    FImpl->Pdf->setCreator(FImpl->Device.creator());
  }
  if (!FImpl->Painter.begin(&FImpl->Target())) {
    FImpl->TakeFile();
    throw EPrinter("Kann nicht drucken auf " + target);
  }
  FImpl->Page = std::make_unique<TBitmap>(w, h, pf24bit);
  FImpl->Canvas = std::make_unique<TCanvas>(*FImpl->Page);
  FImpl->Canvas->Brush().SetColor(clWhite);
  FImpl->Canvas->FillRect(TRect{0, 0, w, h});
  FPrinting = true;
  FPageNumber = 1;
}

void TPrinter::FlushPage() {
  TBitmap& b = *FImpl->Page;
  QImage img(b.Width(), b.Height(), QImage::Format_BGR888);
  for (int32_t y = 0; y < b.Height(); ++y) std::memcpy(img.scanLine(y), b.ScanLine(y), size_t(b.Width()) * 3);
  FImpl->Painter.drawImage(QRect(0, 0, b.Width(), b.Height()), img);
}

void TPrinter::NewPage() {
  if (!FPrinting) throw EPrinter("Es wird nicht gedruckt");
  FlushPage();
  if (!FImpl->Target().newPage()) throw EPrinter("Der Drucker nimmt keine weitere Seite an");
  FImpl->Canvas->Brush().SetColor(clWhite);
  FImpl->Canvas->Brush().SetStyle(bsSolid);
  FImpl->Canvas->FillRect(TRect{0, 0, FImpl->Page->Width(), FImpl->Page->Height()});
  ++FPageNumber;
}

void TPrinter::EndDoc() {
  if (!FPrinting) return;
  FlushPage();
  FPrinting = false;
  FImpl->Canvas.reset();
  FImpl->Page.reset();
  const bool ended = FImpl->Painter.end();
  // Without Commit the new file goes and an earlier one stays.
  const std::unique_ptr<TAtomicFileStream> file = FImpl->TakeFile();
  if (!ended) throw EPrinter("Der Druckauftrag konnte nicht abgeschlossen werden");
  if (!file) return;
  try {
    file->Commit();
  } catch (const EStreamError& e) {
    throw EPrinter(e.Message());
  }
}

void TPrinter::Abort() {
  if (!FPrinting) return;
  FPrinting = false;
  if (!FImpl->Pdf) FImpl->Device.abort();
  FImpl->Painter.end();
  FImpl->TakeFile();
  FImpl->Canvas.reset();
  FImpl->Page.reset();
}

TCanvas& TPrinter::Canvas() {
  if (!FPrinting) throw EPrinter("Es wird nicht gedruckt");
  return *FImpl->Canvas;
}

TBitmap& TPrinter::PageBitmap() {
  if (!FPrinting) throw EPrinter("Es wird nicht gedruckt");
  return *FImpl->Page;
}

bool TPrinter::ExecuteSetupDialog() {
  if (!SetupScripts().empty()) {
    TPrinterSetupScript script = std::move(SetupScripts().front());
    SetupScripts().pop_front();
    return script(*this);
  }
  const QString given = FImpl->Device.outputFileName();
  QPrintDialog dialog(&FImpl->Device);
  const bool ok = dialog.exec() == QDialog::Accepted;
  if (ok) {
    // A name that is no UTF-8 comes back as it went, not as another name.
    const QString chosen = FImpl->Device.outputFileName();
    if (chosen.isEmpty() || chosen != given) FOutputFileName = FromQText(chosen);
    if (FOutputFileName.empty()) FPrinterName = FImpl->Device.printerName().toStdString();
    FImpl->CapResolution();
  }
  return ok;
}

void AnswerPrinterSetupDialog(TPrinterSetupScript Script) { SetupScripts().push_back(std::move(Script)); }

TPrinter& Printer() {
  // Never destroyed: Qt's print plug-ins may be gone by the time statics go.
  static TPrinter* printer = new TPrinter;
  return *printer;
}

}  // namespace kv
