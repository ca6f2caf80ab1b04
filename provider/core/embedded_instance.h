/*
 * Offers an object that behaves like a value: each copy owns a separate document, so changing one
 * leaves the other alone. The C++ type of the argument selects the getProperty or setProperty
 * overload and with it the CIM type that is read or written, and failure comes back as false. Test
 * IsValid after construction, since a constructor has no result to return, and use ToString to get
 * the markup back.
 */
#pragma once
// One CIM instance passed as text inside a string argument or property (the INSTANCE element of
// the CIM-XML encoding), held as a parsed libxml2 tree and read and written by property name
// and type.
#include <cstdint>
#include <vector>

#include "provider/core/support/QarnStringT.h"

// Declared here with the same typedefs libxml2 uses, so that users of this class need not include
// its headers.
typedef struct _xmlDoc xmlDoc;
typedef struct _xmlNode xmlNode;

class VyxCIMEmbeddedInstance {
public:
    // Takes a class name, not markup: a string literal holding an INSTANCE element would select
    // this overload and become the class name. Wrap markup in a QarnStringT<char>.
    explicit VyxCIMEmbeddedInstance(const char* className);
    explicit VyxCIMEmbeddedInstance(const QarnStringT<char>& text);
    // Copying duplicates the whole tree. There is no move constructor, so a growing vector of
    // these objects copies their documents too.
    VyxCIMEmbeddedInstance(const VyxCIMEmbeddedInstance& other);
    VyxCIMEmbeddedInstance& operator=(const VyxCIMEmbeddedInstance& other);
    ~VyxCIMEmbeddedInstance();

    bool IsValid() const { return mbValid; }
    bool setContent(const QarnStringT<char>& text);
    QarnStringT<char> ToString() const;
    bool getClassName(QarnStringT<char>& out) const;

    bool getProperty(const char* name, QarnStringT<char>& out) const;
    bool getProperty(const char* name, bool& out) const;
    bool getProperty(const char* name, unsigned char& out) const;
    bool getProperty(const char* name, unsigned short& out) const;
    bool getProperty(const char* name, unsigned int& out) const;
    bool getProperty(const char* name, unsigned long long& out) const;
    bool setProperty(const char* name, const QarnStringT<char>& value);
    // A string literal passed as value lands here, because pointer to bool is a built-in
    // conversion and beats the one to QarnStringT<char>. Build the string object explicitly to
    // store text.
    bool setProperty(const char* name, bool value);
    bool setProperty(const char* name, unsigned char value);
    bool setProperty(const char* name, unsigned short value);
    bool setProperty(const char* name, unsigned int value);
    bool setProperty(const char* name, unsigned long long value);

    bool getProperty(const char* name, std::vector<QarnStringT<char>>& out) const;
    bool getProperty(const char* name, std::vector<unsigned char>& out) const;
    bool getProperty(const char* name, std::vector<unsigned short>& out) const;
    bool getProperty(const char* name, std::vector<unsigned int>& out) const;
    bool getProperty(const char* name, std::vector<unsigned long long>& out) const;
    // On input capacity is the number of bytes buffer can take.
    bool getProperty(const char* name, unsigned char* buffer, unsigned& capacity) const;
    bool setProperty(const char* name, const std::vector<QarnStringT<char>>& values);
    bool setProperty(const char* name, const std::vector<unsigned char>& values);
    bool setProperty(const char* name, const std::vector<unsigned short>& values);
    bool setProperty(const char* name, const std::vector<unsigned int>& values);
    bool setProperty(const char* name, const std::vector<unsigned long long>& values);
    bool setProperty(const char* name, const unsigned char* buffer, unsigned count);

    bool getProperty(const char* name, VyxCIMEmbeddedInstance& out) const;
    bool setProperty(const char* name, const VyxCIMEmbeddedInstance& value);
    bool getProperty(const char* name, std::vector<VyxCIMEmbeddedInstance>& out) const;
    bool setProperty(const char* name, const std::vector<VyxCIMEmbeddedInstance>& values);

    // Generic forms behind the typed ones.
    bool getPropertyValue(const char* name, const char* type, QarnStringT<char>& value) const;
    bool setPropertyValue(const char* name, const char* type, const QarnStringT<char>& value);
    bool getPropertyValues(const char* name, const char* type, std::vector<QarnStringT<char>>& values) const;
    bool setPropertyValues(const char* name, const char* type, const std::vector<QarnStringT<char>>& values);
    // The element points into this object's tree: do not free it, and do not use it after the
    // document is replaced or the property removed.
    bool getPropertyElement(const char* name, xmlNode*& element, bool array) const;
    static bool getPropertyValueElement(xmlNode* property, xmlNode*& element, bool array);

private:
    void Adopt(xmlDoc* doc);  // takes ownership, frees the old document
    // A PROPERTY or PROPERTY.ARRAY with NAME and TYPE appended to the root; null on failure.
    xmlNode* NewPropertyElement(const char* name, const char* type, bool array);
    // Text of the PROPERTY.ARRAY's VALUEs; false when absent or typed otherwise.
    template <typename T>
    bool getNumbers(const char* name, const char* type, const char* format, std::vector<T>& out) const;
    template <typename T>
    bool setNumbers(const char* name, const char* type, const std::vector<T>& values);

    // When true, mpRoot is a non-null INSTANCE element with a CLASSNAME attribute. When false, a
    // document may still be held.
    bool mbValid = false;
    // Owned by this object and released through Adopt.
    xmlDoc* mpDoc = nullptr;
    // Points into mpDoc and is freed with it, not on its own.
    xmlNode* mpRoot = nullptr;
};
