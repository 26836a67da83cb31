// A module without DllGetClassObject.
extern "C" int TestModuleWithoutClassObjects() { return 1; }
