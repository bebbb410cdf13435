// The application's exception box for the dataset fuzzer: the dataset layer
// shows an exception raised by an event handler that a destructor runs
// through it, and the fuzzer links no forms. Such an exception is shown to
// a user and the program goes on, so here it is passed over alike.
namespace vcl {

class TObject;
void ReportException(TObject* sender) noexcept;

void ReportException(TObject*) noexcept {}

}  // namespace vcl
