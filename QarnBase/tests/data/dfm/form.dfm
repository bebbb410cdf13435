inherited Form2: TForm2
  Left = 10
  Caption = 'Tom & Jerry <1>'
  Anchors = [akLeft, akTop]
  object Memo1: TMemo
    Lines.Strings = (
      'a'
      'b')
  end
  object List: TListView
    Items = <
      item
        Caption = 'x'
      end>
    Odd.Strings = (
      'a b')
      'c')
  end
  object Image1: TImage
    Picture.Data = {
      0954426974
      0000}
    Hint = 'h'
  end
end
